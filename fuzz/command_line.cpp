// Fuzz target: the program's command line, arguments split out of the fuzz bytes at NULs (no
// argument can hold one).
// Properties: read_command_line agrees with a reference built from the help text's rules on
// what is asked and the message of a bad option, and for a conversion or a batch on the
// options and the file names; a scale factor that gets through is a finite number above 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "program/command_line.hpp"
#include "reference_numbers.hpp"

using namespace facetor;

namespace {

// The options as the help lists them: long name, letter, what the argument is ("" for a flag).
struct ref_option {
  std::string_view name;
  // 0 when there is no short form. It can match no typed letter, since the arguments are split at
  // NULs and hold none.
  char letter;
  std::string_view argument;
};
// The order counts: an ambiguous prefix lists its candidates in table order, so "--s" reports
// --scale, --stats, --solid-colours.
constexpr ref_option ref_options[] = {{"help", 'h', ""},
                                      {"version", 0, ""},
                                      {"scale", 's', "scale factor"},
                                      {"units", 0, "unit"},
                                      {"z-up", 'u', ""},
                                      {"stats", 0, ""},
                                      {"part", 0, ""},
                                      {"title", 0, "title"},
                                      {"author", 0, "author"},
                                      {"license", 0, "license"},
                                      {"category", 0, "category"},
                                      {"solid-colours", 0, ""},
                                      {"decimals", 0, "number of decimals"},
                                      {"origin", 0, "origin"},
                                      {"no-quads", 0, ""},
                                      {"edges", 0, "edge angle"},
                                      {"colour", 0, "colour"},
                                      {"each", 0, ""},
                                      {"output-dir", 'd', "output folder"},
                                      {"jobs", 'j', "number of jobs"},
                                      {"progress", 0, ""},
                                      {"quiet", 'q', ""}};

// Text from the command line as messages show it: control bytes as C escapes, and then
// backslashes doubled too; other text as it is.
std::string shown(const std::string& text) {
  // The cast matters where char is signed: without it UTF-8 bytes of 128 and up would be negative,
  // count as below 32 and be escaped.
  auto control = [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; };
  // A backslash alone does not bring on escaping: a\b stays as it is, but once a newline is
  // present too the same backslash comes out doubled.
  if (std::none_of(text.begin(), text.end(), control)) return text;
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const char* named = c == '\n'   ? "\\n"
                        : c == '\t' ? "\\t"
                        : c == '\r' ? "\\r"
                        : c == '\\' ? "\\\\"
                                    : nullptr;
    if (named) {
      out += named;
    } else if (control(c)) {
      const char hex[] = "0123456789abcdef";
      // Two hex digits, high half first: byte 27 gives 27 / 16 = 1 and 27 % 16 = 11, so \x1b.
      out += {'\\', 'x', hex[byte / 16], hex[byte % 16]};
    } else {
      out += c;
    }
  }
  return out;
}

// `text` with A-Z made a-z.
std::string lower_case(std::string text) {
  // Only ASCII letters change, whatever the locale; the bytes of a UTF-8 character pass through
  // untouched.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// An integer token's value, saturated far above any limit; -1 when it is no integer token.
long integer_value(const std::string& value) {
  // 1 when there is a sign to step over, otherwise 0. An empty text or a lone sign then leaves no
  // digit and counts as no integer.
  std::size_t at = !value.empty() && (value[0] == '+' || value[0] == '-');
  bool integer = at < value.size();
  long number = 0;
  for (; at < value.size() && integer; ++at) {
    integer = value[at] >= '0' && value[at] <= '9';
    // The cap is applied at each digit, so a text of any length cannot overflow, and once at
    // 100000 the value stays there as more digits follow.
    number = std::min(number * 10 + (value[at] - '0'), 100000L);
  }
  if (!integer) return -1;
  // "-5" gives -5 and "-0" gives 0. The callers refuse everything below 0, so the -1 for a
  // malformed token needs no test of its own.
  return !value.empty() && value[0] == '-' ? -number : number;
}

// What the reference gathers while it walks the arguments: the result itself, and beside it what
// can be judged only once all options are known.
struct ref_reading {
  command_line line;
  // Kept apart until the end, so that --scale and --units work in either order and a repeated
  // option replaces only its own factor.
  double scale = 1, unit = 1;
  // The texts as typed, kept for the message about a product that is too large.
  std::string scale_text = "1", unit_text;
  bool done = false;  // an error, --help or --version ended the reading
  bool colour_given = false;
  std::string part_only;  // the first option given that needs --part
  std::string each_only;  // the first option given that needs --each

  // Setting `done` stops the walk over the arguments, so the first problem found is the one
  // reported.
  void bad(std::string problem) {
    line.asks = request::bad_option;
    line.problem = std::move(problem);
    done = true;
  }

  // Applies one option; `value` is empty for a flag. Each refusal returns at once, before the
  // option is noted as needing --part or --each, so a bad value is reported ahead of a missing
  // companion option.
  void take(const ref_option& option, const std::string& value) {
    if (option.name == "help" || option.name == "version") {
      // Ends the reading like an error does: "--help --bogus" asks for help, while "--bogus
      // --help" is a bad option.
      line.asks = option.name == "help" ? request::help : request::version;
      done = true;
    } else if (option.name == "z-up") {
      line.options.z_up = true;
    } else if (option.name == "stats") {
      line.stats = true;
    } else if (option.name == "part") {
      line.part = true;
    } else if (option.name == "each") {
      line.asks = request::each;
    } else if (option.name == "progress" || option.name == "quiet") {
      // The later of --progress and --quiet wins.
      line.progress = option.name == "quiet" ? progress_mode::never : progress_mode::always;
    } else if (option.name == "output-dir" || option.name == "jobs") {
      if (option.name == "output-dir") {
        if (value.empty()) return bad("Invalid output folder (an empty name).");
        line.output_dir = value;
      } else {
        // Digits after at most one plus sign, 1 to 1024.
        std::string digits = value.substr(!value.empty() && value[0] == '+' ? 1 : 0);
        bool whole = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
        // Drops leading zeros so that the length test below is about the value: "+0012" becomes
        // "12". For all zeros the search finds nothing, the minimum erases the whole text, and the
        // empty rest is refused as 0.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        // The length test comes before std::stoi, which would throw on a number too long for an
        // int.
        if (!whole || digits.empty() || digits.size() > 4 || std::stoi(digits) > 1024)
          return bad("Invalid number of jobs " + shown(value) + " (1 to 1024).");
        line.jobs = static_cast<unsigned>(std::stoi(digits));
      }
      // Only noted here, because --each may still follow; the check waits until all arguments are
      // read.
      if (each_only.empty()) each_only = "--" + std::string(option.name);
    } else if (option.name == "colour") {
      const long colour = integer_value(value);
      if (colour < 0 || colour > 511) return bad("Invalid colour " + shown(value) + ".");
      line.options.colour = int(colour);
      colour_given = true;
    } else if (option.name == "title" || option.name == "author" || option.name == "edges" ||
               option.name == "license" || option.name == "category" ||
               option.name == "solid-colours" || option.name == "decimals" ||
               option.name == "origin" || option.name == "no-quads") {
      if (option.name == "decimals") {
        const long decimals = integer_value(value);
        if (decimals < 0 || decimals > 6)
          return bad("Invalid number of decimals " + shown(value) + " (0 to 6).");
        line.part_header.decimals = int(decimals);
      }
      if (option.name == "origin") {
        // Compared without regard to case, while the message below shows the value as it was
        // typed.
        const std::string where = lower_case(value);
        if (where == "top")
          line.part_header.origin = part_origin::top;
        else if (where == "centre" || where == "center")
          line.part_header.origin = part_origin::centre;
        else if (where == "keep")
          line.part_header.origin = part_origin::keep;
        else
          return bad("Invalid origin " + shown(value) + " (top, centre or keep).");
      }
      if (option.name == "no-quads") line.part_header.quads = false;
      if (option.name == "title") {
        // At most 64 characters: UTF-8 bytes other than continuation bytes.
        std::size_t characters = 0;
        // A continuation byte has 10 as its top two bits, which the shift turns into 2. "é" is C3
        // A9: C3 >> 6 is 3 and counts, A9 >> 6 is 2 and does not, so it is one character.
        for (char c : value) characters += (static_cast<unsigned char>(c) >> 6) != 2;
        if (characters > 64)
          return bad("Title " + shown(value) + " is " + std::to_string(characters) +
                     " characters long; at most 64 are allowed.");
        line.part_header.title = value;
      }
      if (option.name == "author") line.part_header.author = value;
      if (option.name == "license") {
        if (value.empty()) return bad("Invalid license (an empty text; none leaves it out).");
        // The word "none", in exactly this spelling, is stored as an empty license; an empty value
        // typed directly was refused above.
        line.part_header.license = value == "none" ? "" : value;
      }
      if (option.name == "category") line.part_header.category = value;
      if (option.name == "solid-colours") line.part_header.solid_colours = true;
      if (option.name == "edges") {
        // -1 stands for a text that is no number and falls to the range test. That test is written
        // as a negation so that a NaN, for which both comparisons are false, is refused as well.
        double angle = ref::is_number_token(value) ? ref::double_value(value) : -1;
        if (!(angle >= 0 && angle <= 180)) return bad("Invalid edge angle " + shown(value) + ".");
        line.part_header.edge_angle = angle;
      }
      // Keeps the first such option only, since the message names one; --part may still come later
      // on the line.
      if (part_only.empty()) part_only = "--" + std::string(option.name);
    } else if (option.name == "scale") {
      // A text that is no number becomes 0, which the test for a value above 0 refuses together
      // with real zeros and negatives.
      double v = ref::is_number_token(value) ? ref::double_value(value) : 0;
      if (!(std::isfinite(v) && v > 0)) return bad("Invalid scale factor " + shown(value) + ".");
      scale = v;
      scale_text = value;
    } else if (const std::string unit_name = lower_case(value);
               unit_name == "mm" || unit_name == "cm" || unit_name == "in" || unit_name == "ldu") {
      // Factors to LDraw units of 0.4 mm: 1 / 0.4 = 2.5 for a millimetre, ten times that for a
      // centimetre, and 25.4 * 2.5 = 63.5 for an inch.
      unit = unit_name == "mm" ? 2.5 : unit_name == "cm" ? 25 : unit_name == "in" ? 63.5 : 1;
      unit_text = value;
    } else {
      // Only --units gets this far, as the branches above name every other option of the table.
      bad("Invalid unit " + shown(value) + " (mm, cm, in or ldu).");
    }
  }
};

// Works in two passes: the arguments from left to right, stopping at the first error, --help or
// --version, and then the rules that tie options and file names together, which need the whole
// line.
command_line reference(const std::vector<std::string>& args) {
  ref_reading r;
  bool names_only = false;
  for (std::size_t i = 0; i < args.size() && !r.done; ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are file names too, as is everything after "--".
    if (names_only || arg.size() < 2 || arg[0] != '-') {
      r.line.names.push_back(arg);
    } else if (arg == "--") {
      names_only = true;
    } else if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      const std::string typed = arg.substr(0, eq), name = typed.substr(2);
      std::vector<const ref_option*> found;
      // An exact name is taken alone; prefixes are tried only when there is none.
      for (const ref_option& o : ref_options)
        if (o.name == name) found = {&o};
      // An empty name, as in "--=x", would be a prefix of every option; skipping the search makes
      // it unknown rather than ambiguous.
      if (found.empty() && !name.empty())
        for (const ref_option& o : ref_options)
          if (o.name.substr(0, name.size()) == name) found.push_back(&o);
      if (found.empty()) {
        r.bad("Unknown option " + shown(arg) + ".");
      } else if (found.size() > 1) {
        std::string list;
        for (const ref_option* o : found) list += ", --" + std::string(o->name);
        // Each entry was added with ", " before it, so the first two characters are cut off.
        r.bad("Ambiguous option " + shown(typed) + " (" + list.substr(2) + ").");
      } else if (found[0]->argument.empty()) {
        // Even an empty value is refused for a flag: "--stats=" is an error.
        if (eq != std::string::npos)
          r.bad("Option --" + std::string(found[0]->name) + " takes no value.");
        else
          r.take(*found[0], "");
      } else if (eq != std::string::npos) {
        r.take(*found[0], arg.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is the value whatever it looks like: "--title --part" sets the title
        // to "--part".
        r.take(*found[0], args[++i]);
      } else {
        r.bad("Missing " + std::string(found[0]->argument) + " after " + shown(typed) + ".");
      }
    } else {
      // Flags can share one dash, and the first letter that takes an argument ends the group:
      // "-uqs2" is -u, -q and a scale of 2.
      for (std::size_t at = 1; at < arg.size() && !r.done; ++at) {
        const ref_option* o = nullptr;
        for (const ref_option& each : ref_options)
          if (each.letter == arg[at]) o = &each;
        if (!o) {
          // A bad first letter blames the whole argument, a later one only itself: "-ux" gives
          // "Unknown option -x in -ux."
          r.bad(at == 1 ? "Unknown option " + shown(arg) + "."
                        : "Unknown option " + shown("-" + arg.substr(at, 1)) + " in " + shown(arg) +
                              ".");
        } else if (o->argument.empty()) {
          r.take(*o, "");
        } else {
          if (at + 1 < arg.size()) {
            // An equals sign is not a separator here: "-s=2" passes on "=2".
            r.take(*o, arg.substr(at + 1));
          } else if (i + 1 < args.size()) {
            r.take(*o, args[++i]);
          } else {
            r.bad("Missing " + std::string(o->argument) + " after -" + arg.substr(at, 1) + ".");
          }
          // The rest of the argument, or the one after it, was used up as the value, so no letters
          // are left to read.
          break;
        }
      }
    }
  }
  // Help, version and errors skip the rules below, so a message already set is not replaced.
  if (r.done) return r.line;
  command_line& line = r.line;
  // Checked ahead of the scale, --each and the file names, so this message wins when several rules
  // are broken.
  if (!line.part && !r.part_only.empty()) {
    r.bad("Option " + r.part_only + " needs --part.");
    return line;
  }
  // A part has its own default colour, which applies only if --colour was not given; an explicit
  // choice stands.
  if (line.part && !r.colour_given) line.options.colour = 16;
  line.part_header.colour = line.options.colour;
  // "--scale 2 --units cm" gives 2 * 25 = 50. Both factors are finite but their product may not
  // be: 1e308 * 25 overflows. Without --units the factor is 1 and cannot cause that, so the
  // message below has a unit to show.
  line.options.scale = r.scale * r.unit;
  if (!std::isfinite(line.options.scale)) {
    r.bad("Scale factor " + r.scale_text + " is too large with --units " + r.unit_text + ".");
  } else if (line.asks == request::each) {
    if (line.names.empty()) r.bad("No file named for --each.");
  } else if (!r.each_only.empty()) {
    r.bad("Option " + r.each_only + " needs --each.");
  } else if (line.names.empty()) {
    // A request of its own, not a bad option, so no message is set.
    line.asks = request::no_file;
  } else if (line.names.size() > 2) {
    r.bad("Too many file names (" + std::to_string(line.names.size()) +
          "); --each converts each of them.");
  } else {
    // Set for a single conversion only; a batch keeps its files in `names`.
    line.stl_name = line.names[0];
    if (line.names.size() == 2) line.dat_name = line.names[1];
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  fuzz::reader in(data, size);
  while (in.size() > 0) args.emplace_back(in.text('\0'));
  // Filled only once `args` is complete: these pointers lead into its strings, and a vector that
  // grows may move them. There is no program name in front.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());

  command_line line = read_command_line(argv);
  command_line expected = reference(args);
  // The request is compared first, as it decides which of the other fields mean anything.
  fuzz::require(line.asks == expected.asks, "what the command line asks for");
  fuzz::require(line.problem == expected.problem, "the bad option's message", expected.problem,
                line.problem);
  if (line.asks != request::convert && line.asks != request::each)
    return 0;  // nothing else is read from such a line
  fuzz::require(line.progress == expected.progress, "the progress line");
  fuzz::require(line.output_dir == expected.output_dir && line.jobs == expected.jobs,
                "the batch's folder and jobs");
  fuzz::require(ref::same(line.options.scale, expected.options.scale), "the scale factor");
  // Tested on its own, not just against the reference. The smallest unit factor is 1, so a scale
  // above 0 cannot shrink to 0 in the product.
  fuzz::require(std::isfinite(line.options.scale) && line.options.scale > 0,
                "a scale factor is finite and above 0");
  fuzz::require(line.options.z_up == expected.options.z_up && line.stats == expected.stats,
                "the flags");
  fuzz::require(line.names == expected.names, "the names");
  fuzz::require(line.part == expected.part && line.options.colour == expected.options.colour,
                "the part and the colour");
  fuzz::require(line.part_header.title == expected.part_header.title &&
                    line.part_header.author == expected.part_header.author &&
                    line.part_header.license == expected.part_header.license &&
                    line.part_header.category == expected.part_header.category &&
                    line.part_header.solid_colours == expected.part_header.solid_colours &&
                    line.part_header.decimals == expected.part_header.decimals &&
                    line.part_header.origin == expected.part_header.origin &&
                    line.part_header.quads == expected.part_header.quads &&
                    line.part_header.colour == expected.part_header.colour &&
                    ref::same(line.part_header.edge_angle, expected.part_header.edge_angle),
                "the part's header and angle");
  // For a batch the reference sets neither name, so this also checks that the program leaves both
  // alone there.
  fuzz::require(line.stl_name == expected.stl_name && line.dat_name == expected.dat_name,
                "the file names", expected.stl_name + " " + expected.dat_name,
                line.stl_name + " " + line.dat_name);
  return 0;
}
