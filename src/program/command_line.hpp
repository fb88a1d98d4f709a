// The program's command line: options, file names, the help text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "facetor/convert.hpp"
#include "part/part_builder.hpp"

namespace facetor {

inline constexpr std::string_view program_name = "facetor";

// What a command line asks for.
enum class request { convert, each, no_file, help, version, bad_option };

// Whether a progress line is shown: on a terminal after a second, always (--progress), or
// never (-q).
enum class progress_mode { automatic, always, never };

struct command_line {
  request asks = request::convert;
  std::string problem;      // the message line of a bad_option
  convert_options options;  // its scale is --scale times the --units factor
  bool stats = false;
  progress_mode progress = progress_mode::automatic;
  std::vector<std::string> names;    // every file name, in order
  std::string stl_name;              // the first name
  std::string dat_name = "out.dat";  // the second name, or out.dat
  bool part = false;                 // write a finished part (--part)
  part_options part_header;          // its title, author and crease angle
  std::string output_dir;            // --each: the folder for the outputs; empty: beside each input
  unsigned jobs = 0;                 // --each: files converted at a time; 0: one per core
};

// The file names that a name given on the command line stands for (on Windows, the files a
// pattern with * or ? matches); given to read_command_line, which touches no file itself.
using name_expander = std::vector<std::string> (*)(std::string_view name);

// Reads the arguments after the program's name, GNU style: options anywhere among the file
// names until "--"; "--name=value", "--name value", "-xvalue", "-x value"; flags combined
// ("-us"); a long option by any prefix that names only one. "-" alone is a file name. Each
// file name is replaced by what `expand` makes of it, when given (option values never are).
// The first error ends the reading (bad_option, with its message); --help and --version asked
// for before any error win.
command_line read_command_line(std::span<char* const> args, name_expander expand = nullptr);

// The usage lines: the options as short_usage lays them out, then the file names.
std::string usage();
// The help that --help prints after the usage, one line per option.
std::string option_help();
// The line printed when no file is named.
std::string no_file_usage();

}  // namespace facetor
