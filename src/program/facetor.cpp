// The facetor program: reads the command line, runs what it asks for, and answers with an exit
// status.
#include <cstdio>
#include <span>
#include <string>

#include "program/command_line.hpp"
#include "program/files.hpp"
#include "program/run_file.hpp"

int main(int argc, char** argv) {
  using namespace facetor;
  remove_unfinished_outputs_when_stopped();
  command_line command = read_command_line(std::span(argv, argc).subspan(argc > 0 ? 1 : 0));
  const int name_length = static_cast<int>(program_name.size());
  switch (command.asks) {
    case request::convert:
      return run_file({command.stl_name, command.dat_name, command.options, command.stats,
                       command.part, command.part_header},
                      standard_messages(command.dat_name));
    case request::no_file:
      std::printf("usage:  %.*s <stlfile> [<ldrawfile>]\n", name_length, program_name.data());
      return exit_usage;
    case request::help:
      std::fputs((usage() + std::string(option_help())).c_str(), stdout);
      return exit_ok;
    case request::version:
      std::printf("%.*s %s\n", name_length, program_name.data(), FACETOR_VERSION);
      return exit_ok;
    case request::bad_option:
      std::fputs((command.problem + "\n" + usage()).c_str(), stderr);
      return exit_usage;
  }
  return exit_usage;
}
