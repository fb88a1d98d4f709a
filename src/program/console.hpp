// The program's console: its arguments and standard streams, the same on every platform. One
// implementation per platform (console_posix.cpp, console_windows.cpp), chosen by CMake.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace facetor {

// The arguments after the program's name, in UTF-8, from main's `argc` and `argv`. Windows
// reads its command line again as UTF-16, so that names in any language arrive whole.
class program_arguments {
 public:
  program_arguments(int argc, char** argv);
  std::span<char* const> after_name() const { return pointers_; }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// The file names `name` stands for. On Windows, where the shell passes patterns on, a name
// whose last part holds * or ? is the names of the files it matches, in name order (letter
// case ignored), in the folder as given; a pattern that matches nothing stays as it is, so that
// opening it fails with its name. Elsewhere the shell has expanded patterns: `name` alone.
std::vector<std::string> names_matching(std::string_view name);

// Sets up the standard streams so that every byte passes unchanged (Windows would otherwise
// turn LF into CR LF and end input at byte 0x1A), and UTF-8 messages show as such on a console.
void use_binary_standard_streams();

}  // namespace facetor
