#include "program/command_line.hpp"

#include <cmath>

#include "facetor/string.hpp"

namespace facetor {

namespace {

// Each line that starts with "-" is an option, and short_usage builds the usage from those.
constexpr std::string_view help_text =
    "<stlfile>    the STL file to read, ASCII or binary, \"-\" for standard input\n"
    "<ldrawfile>  the LDraw file to write, out.dat if none, \"-\" for standard output\n"
    "-h  --help             print this help and exit\n"
    "--version              print the version and exit\n"
    "-s <factor>  --scale   multiply every coordinate by factor, a number above 0\n"
    "-u  --z-up             turn a mesh that stands +Z up to LDraw's -Y up\n"
    "--stats                print what was written and dropped on standard error\n"
    "--part                 write a finished LDraw part: header, BFC, colour 16, lines\n"
    "--title <text>         the part's title (--part)\n"
    "--author <text>        the part's author (--part)\n"
    "--edges <angle>        creases above angle degrees get edge lines (--part, default 30)\n"
    "--colour <n>           the colour until a solid's name picks one, 0 to 511\n"
    "--                     end the options, so that a file name may begin with \"-\"\n";

// A scale factor is a number token, finite and above 0: a factor of 0 would flatten the part
// and a negative one would mirror it, turning its faces inside out.
bool read_scale_factor(std::string_view text, double& factor) {
  return is_a_number(text) && string_read_doubles(text, std::span(&factor, 1)) == 1 &&
         std::isfinite(factor) && factor > 0;
}

// An edge angle is a number token from 0 to 180 degrees.
bool read_edge_angle(std::string_view text, double& angle) {
  return is_a_number(text) && string_read_doubles(text, std::span(&angle, 1)) == 1 &&
         angle >= 0 && angle <= 180;
}

// A colour is an integer token from 0 to 511.
bool read_colour(std::string_view text, int& colour) {
  return is_an_integer(text) && string_read_integers(text, std::span(&colour, 1)) == 1 &&
         colour >= 0 && colour <= 511;
}

}  // namespace

// The file names go on a line of their own, indented as short_usage indents its continuation
// lines.
std::string usage() {
  std::string text = short_usage(program_name, help_text);
  text.append(std::string_view("usage:  ").size() + program_name.size(), ' ');
  text += " <stlfile> [<ldrawfile>]\n";
  return text;
}

std::string_view option_help() { return help_text; }

command_line read_command_line(std::span<char* const> args) {
  command_line line;
  auto bad_option = [&line](std::string problem) {
    line.asks = request::bad_option;
    line.problem = std::move(problem);
    return line;
  };
  std::size_t next = 0;
  bool colour_given = false;
  std::string part_only;  // the first option given that needs --part
  while (next < args.size()) {
    std::string arg = args[next];
    if (arg == "--") {
      ++next;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    ++next;
    if (arg == "-h" || arg == "--help") {
      line.asks = request::help;
      return line;
    }
    if (arg == "--version") {
      line.asks = request::version;
      return line;
    }
    if (arg == "-u" || arg == "--z-up") {
      line.options.z_up = true;
    } else if (arg == "--stats") {
      line.stats = true;
    } else if (arg == "--part") {
      line.part = true;
    } else if (arg == "--title" || arg == "--author" || arg == "--edges" || arg == "--colour") {
      const std::string what = arg == "--title"    ? "title"
                               : arg == "--author" ? "author"
                               : arg == "--edges"  ? "edge angle"
                                                   : "colour";
      if (next == args.size()) return bad_option("Missing " + what + " after " + arg + ".");
      std::string value = args[next++];
      if (arg == "--title") line.part_header.title = value;
      if (arg == "--author") line.part_header.author = value;
      if (arg == "--edges" && !read_edge_angle(value, line.part_header.edge_angle))
        return bad_option("Invalid edge angle " + value + ".");
      if (arg == "--colour" && !read_colour(value, line.options.colour))
        return bad_option("Invalid colour " + value + ".");
      if (arg == "--colour") colour_given = true;
      // The part's texts and angle mean nothing without --part: say so rather than ignore.
      if (arg != "--colour" && part_only.empty()) part_only = arg;
    } else if (arg == "-s" || arg == "--scale") {
      if (next == args.size()) return bad_option("Missing scale factor after " + arg + ".");
      std::string factor = args[next++];
      if (!read_scale_factor(factor, line.options.scale))
        return bad_option("Invalid scale factor " + factor + ".");
    } else {
      return bad_option("Unknown option " + arg + ".");
    }
  }
  if (!line.part && !part_only.empty()) return bad_option("Option " + part_only + " needs --part.");
  if (line.part && !colour_given) line.options.colour = 16;  // LDraw's main colour
  if (next == args.size()) {
    line.asks = request::no_file;
    return line;
  }
  line.stl_name = args[next];
  if (next + 1 < args.size()) line.dat_name = args[next + 1];
  return line;
}

}  // namespace facetor
