// The program's command line: options, file names, the help text.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "facetor/convert.hpp"
#include "part/part_builder.hpp"

namespace facetor {

inline constexpr std::string_view program_name = "facetor";

// What a command line asks for.
enum class request { convert, no_file, help, version, bad_option };

struct command_line {
  request asks = request::convert;
  std::string problem;  // the message line of a bad_option
  convert_options options;
  bool stats = false;
  bool part = false;  // write a finished part (--part)
  part_options part_header;  // its title, author and crease angle
  std::string stl_name;
  std::string dat_name = "out.dat";
};

// Reads the arguments after the program's name. Options come first; the first argument that
// is not an option (or "-", or whatever follows "--") is the STL file name, the next one the
// LDraw file name, and the rest is ignored.
command_line read_command_line(std::span<char* const> args);

// The usage lines: the options as short_usage lays them out, then the file names.
std::string usage();
// The help that --help prints after the usage, one line per option.
std::string_view option_help();

}  // namespace facetor
