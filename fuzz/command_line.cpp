// Fuzz target: the program's command line, arguments split out of the fuzz bytes at NULs (no
// argument can hold one).
// Properties: read_command_line agrees with a reference built from the help text's rules on
// what is asked and the message of a bad option, and for a conversion on the options and the
// file names; a scale factor that gets through is a finite number above 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/command_line.hpp"
#include "fuzz_support.hpp"
#include "reference_numbers.hpp"

using namespace facetor;

namespace {

command_line reference(const std::vector<std::string>& args) {
  command_line expected;
  auto bad = [&expected](std::string problem) {
    expected.asks = request::bad_option;
    expected.problem = std::move(problem);
    return expected;
  };
  std::size_t i = 0;
  bool colour_given = false;
  std::string part_only;  // the first option given that needs --part
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "-" || arg.empty() || arg[0] != '-') break;  // "-" names a standard stream
    if (arg == "-h" || arg == "--help" || arg == "--version") {
      expected.asks = arg == "--version" ? request::version : request::help;
      return expected;
    }
    if (arg == "-u" || arg == "--z-up") {
      expected.options.z_up = true;
    } else if (arg == "--stats") {
      expected.stats = true;
    } else if (arg == "--part") {
      expected.part = true;
    } else if (arg == "--colour") {
      if (i + 1 == args.size()) return bad("Missing colour after --colour.");
      const std::string& value = args[++i];
      // An integer token, its value saturated far above 511.
      std::size_t at = !value.empty() && (value[0] == '+' || value[0] == '-');
      bool integer = at < value.size();
      long colour = 0;
      for (; at < value.size() && integer; ++at) {
        integer = value[at] >= '0' && value[at] <= '9';
        colour = std::min(colour * 10 + (value[at] - '0'), 100000L);
      }
      if (!value.empty() && value[0] == '-') colour = -colour;
      if (!integer || colour < 0 || colour > 511) return bad("Invalid colour " + value + ".");
      expected.options.colour = int(colour);
      colour_given = true;
    } else if (arg == "--title" || arg == "--author" || arg == "--edges") {
      const std::string what = arg == "--title"    ? "title"
                               : arg == "--author" ? "author"
                                                   : "edge angle";
      if (i + 1 == args.size()) return bad("Missing " + what + " after " + arg + ".");
      const std::string& value = args[++i];
      if (arg == "--title") expected.part_header.title = value;
      if (arg == "--author") expected.part_header.author = value;
      if (arg == "--edges") {
        double angle = ref::is_number_token(value) ? ref::double_value(value) : -1;
        if (!(angle >= 0 && angle <= 180)) return bad("Invalid edge angle " + value + ".");
        expected.part_header.edge_angle = angle;
      }
      if (part_only.empty()) part_only = arg;
    } else if (arg == "-s" || arg == "--scale") {
      if (i + 1 == args.size()) return bad("Missing scale factor after " + arg + ".");
      const std::string& factor = args[++i];
      double value = ref::is_number_token(factor) ? ref::double_value(factor) : 0;
      if (!(std::isfinite(value) && value > 0)) return bad("Invalid scale factor " + factor + ".");
      expected.options.scale = value;
    } else {
      return bad("Unknown option " + arg + ".");
    }
  }
  if (!expected.part && !part_only.empty()) return bad("Option " + part_only + " needs --part.");
  if (expected.part && !colour_given) expected.options.colour = 16;
  if (i == args.size()) {
    expected.asks = request::no_file;
    return expected;
  }
  expected.stl_name = args[i];
  if (i + 1 < args.size()) expected.dat_name = args[i + 1];
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  fuzz::reader in(data, size);
  while (in.size() > 0) args.emplace_back(in.text('\0'));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());

  command_line line = read_command_line(argv);
  command_line expected = reference(args);
  fuzz::require(line.asks == expected.asks, "what the command line asks for");
  fuzz::require(line.problem == expected.problem, "the bad option's message", expected.problem,
                line.problem);
  if (line.asks != request::convert) return 0;  // nothing else is read from such a line
  fuzz::require(ref::same(line.options.scale, expected.options.scale), "the scale factor");
  fuzz::require(std::isfinite(line.options.scale) && line.options.scale > 0,
                "a scale factor is finite and above 0");
  fuzz::require(line.options.z_up == expected.options.z_up && line.stats == expected.stats &&
                    line.part == expected.part,
                "the flags");
  fuzz::require(line.options.colour == expected.options.colour, "the colour");
  fuzz::require(line.part_header.title == expected.part_header.title &&
                    line.part_header.author == expected.part_header.author &&
                    ref::same(line.part_header.edge_angle, expected.part_header.edge_angle),
                "the part's header and edge angle");
  fuzz::require(line.stl_name == expected.stl_name && line.dat_name == expected.dat_name,
                "the file names", expected.stl_name + " " + expected.dat_name,
                line.stl_name + " " + line.dat_name);
  return 0;
}
