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
    "--                     end the options, so that a file name may begin with \"-\"\n";

// A scale factor is a number token, finite and above 0: a factor of 0 would flatten the part
// and a negative one would mirror it, turning its faces inside out.
bool read_scale_factor(std::string_view text, double& factor) {
  return is_a_number(text) && string_read_doubles(text, std::span(&factor, 1)) == 1 &&
         std::isfinite(factor) && factor > 0;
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
    } else if (arg == "-s" || arg == "--scale") {
      if (next == args.size()) return bad_option("Missing scale factor after " + arg + ".");
      std::string factor = args[next++];
      if (!read_scale_factor(factor, line.options.scale))
        return bad_option("Invalid scale factor " + factor + ".");
    } else {
      return bad_option("Unknown option " + arg + ".");
    }
  }
  if (next == args.size()) {
    line.asks = request::no_file;
    return line;
  }
  line.stl_name = args[next];
  if (next + 1 < args.size()) line.dat_name = args[next + 1];
  return line;
}

}  // namespace facetor
