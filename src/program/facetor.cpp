// The facetor program: reads the command line, runs what it asks for, and answers with an exit
// status.
#include <cstdio>
#include <span>
#include <string>

#include "program/command_line.hpp"
#include "program/files.hpp"
#include "program/run_file.hpp"

namespace facetor {
namespace {

// Prints `text` on standard output for --help or --version: exit 0, or 1 when it could not be
// written (a full disk, a closed pipe).
int print_text(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return exit_ok;
  std::fputs("Cannot write to standard output.\n", stderr);
  return exit_failed;
}

}  // namespace
}  // namespace facetor

int main(int argc, char** argv) {
  using namespace facetor;
  remove_unfinished_outputs_when_stopped();
  command_line command = read_command_line(std::span(argv, argc).subspan(argc > 0 ? 1 : 0));
  switch (command.asks) {
    case request::convert:
      return run_file({command.stl_name, command.dat_name, command.options, command.stats,
                       command.part, command.part_header},
                      standard_messages(command.dat_name));
    case request::no_file:
      std::fputs(no_file_usage().c_str(), stdout);
      return exit_usage;
    case request::help:
      return print_text(usage() + option_help());
    case request::version:
      return print_text(std::string(program_name) + " " FACETOR_VERSION "\n");
    case request::bad_option:
      std::fputs((command.problem + "\n" + usage()).c_str(), stderr);
      return exit_usage;
  }
  return exit_usage;
}
