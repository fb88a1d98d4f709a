// The program's console on POSIX systems: arguments and streams are bytes already.
#include "program/console.hpp"

namespace facetor {

program_arguments::program_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) pointers_.push_back(argv[i]);
}

std::vector<std::string> names_matching(std::string_view name) { return {std::string(name)}; }

void use_binary_standard_streams() {}

}  // namespace facetor
