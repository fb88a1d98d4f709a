#include "program/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "facetor/string.hpp"
#include "part/fixed_number.hpp"
#include "program/messages.hpp"

namespace facetor {

namespace {

enum class option_id {
  help,
  version,
  scale,
  units,
  z_up,
  stats,
  part,
  title,
  author,
  license,
  category,
  solid_colours,
  decimals,
  origin,
  no_quads,
  edges,
  colour,
  each,
  output_dir,
  jobs,
  progress,
  quiet
};

// One option: its short and long forms, its argument, its line in the help. A new option is
// one row here and one case in apply_option().
struct option_row {
  option_id id;
  char letter;                // '\0' when it has no short form
  std::string_view name;      // the long form without "--"
  std::string_view argument;  // its argument's placeholder in the help, "" for a flag
  std::string_view what;      // its argument in messages ("Missing scale factor after -s.")
  std::string_view help;
};

constexpr option_row options_table[] = {
    {option_id::help, 'h', "help", "", "", "print this help and exit"},
    {option_id::version, '\0', "version", "", "", "print the version and exit"},
    {option_id::scale, 's', "scale", "<factor>", "scale factor",
     "multiply every coordinate by factor (above 0)"},
    {option_id::units, '\0', "units", "<unit>", "unit",
     "the mesh's unit: mm, cm, in or ldu (the default)"},
    {option_id::z_up, 'u', "z-up", "", "", "turn a mesh that stands +Z up to LDraw's -Y up"},
    {option_id::stats, '\0', "stats", "", "", "print what was written and dropped on stderr"},
    {option_id::part, '\0', "part", "", "", "write a finished part: header, BFC, colour 16, lines"},
    {option_id::title, '\0', "title", "<text>", "title", "the part's title (--part)"},
    {option_id::author, '\0', "author", "<text>", "author",
     "the part's author, as \"Real Name [username]\" (--part)"},
    {option_id::license, '\0', "license", "<text>", "license",
     "the part's !LICENSE text, or none (--part)"},
    {option_id::category, '\0', "category", "<text>", "category",
     "the part's !CATEGORY line (--part)"},
    {option_id::solid_colours, '\0', "solid-colours", "", "",
     "--part: colour by the solids' names, not all in one"},
    {option_id::decimals, '\0', "decimals", "<n>", "number of decimals",
     "--part: round coordinates to n places, 0-6 (default 3)"},
    {option_id::origin, '\0', "origin", "<where>", "origin",
     "--part: move the origin: top, centre or keep (default)"},
    {option_id::no_quads, '\0', "no-quads", "", "", "--part: write triangles, never quads"},
    {option_id::edges, '\0', "edges", "<angle>", "edge angle",
     "--part: edge lines on creases above angle (default 30)"},
    {option_id::colour, '\0', "colour", "<n>", "colour",
     "the colour until a solid's name picks one, 0 to 511"},
    {option_id::each, '\0', "each", "", "", "convert every file named, NAME.stl to NAME.dat"},
    {option_id::output_dir, 'd', "output-dir", "<dir>", "output folder",
     "--each: write the outputs into dir"},
    {option_id::jobs, 'j', "jobs", "<count>", "number of jobs",
     "--each: convert count files at once (default: cores)"},
    {option_id::progress, '\0', "progress", "", "", "show progress on stderr, also off a terminal"},
    {option_id::quiet, 'q', "quiet", "", "", "show no progress"},
};

// Whether `a` and `b` are one text, A-Z matching a-z: units are named in any letter case, as
// STL's keywords are.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// A unit of --units and how many LDraw units (0.4 mm) it is.
struct unit_row {
  std::string_view name;
  double ldraw_units;
};
constexpr unit_row units_table[] = {{"mm", 2.5}, {"cm", 25}, {"in", 63.5}, {"ldu", 1}};

// The left column of the help: "-s <factor>  --scale", "--units <unit>", "-h  --help".
std::string option_forms(const option_row& row) {
  std::string forms;
  if (row.letter != '\0') {
    forms = {'-', row.letter};
    if (!row.argument.empty()) forms += " " + std::string(row.argument);
    forms += "  --" + std::string(row.name);
  } else {
    forms = "--" + std::string(row.name);
    if (!row.argument.empty()) forms += " " + std::string(row.argument);
  }
  return forms;
}

// Each line of the help that starts with "-" is an option, and short_usage builds the usage
// from those; the file names come first and "--" last.
std::string help_text() {
  struct line {
    std::string left;
    std::string_view help;
  };
  std::vector<line> lines = {
      {"<stlfile>", "the STL file to read, ASCII or binary, \"-\" for stdin"},
      {"<ldrawfile>", "the LDraw file to write, out.dat if none, \"-\" for stdout"}};
  for (const option_row& row : options_table) lines.push_back({option_forms(row), row.help});
  lines.push_back({"--", "end the options, so that a file name may begin with \"-\""});
  std::size_t width = 0;
  for (const line& l : lines) width = std::max(width, l.left.size());
  std::string text;
  for (const line& l : lines) {
    text += l.left;
    text.append(width + 2 - l.left.size(), ' ');
    text += l.help;
    text += '\n';
  }
  return text;
}

// More jobs at a time than this is a typing error, not a machine.
constexpr unsigned most_jobs = 1024;

// A number of jobs is a whole number from 1 to most_jobs.
bool read_jobs(std::string_view text, unsigned& jobs) {
  if (!is_an_integer(text) || text.front() == '-') return false;
  if (text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  return error == std::errc() && end == text.data() + text.size() && jobs >= 1 && jobs <= most_jobs;
}

// A scale factor is a number token, finite and above 0: a factor of 0 would flatten the part
// and a negative one would mirror it, turning its faces inside out.
bool read_scale_factor(std::string_view text, double& factor) {
  return is_a_number(text) && string_read_doubles(text, std::span(&factor, 1)) == 1 &&
         std::isfinite(factor) && factor > 0;
}

// An edge angle is a number token from 0 to 180 degrees.
bool read_edge_angle(std::string_view text, double& angle) {
  return is_a_number(text) && string_read_doubles(text, std::span(&angle, 1)) == 1 && angle >= 0 &&
         angle <= 180;
}

// A number of decimals is an integer token from 0 to 6.
bool read_decimals(std::string_view text, int& decimals) {
  return is_an_integer(text) && string_read_integers(text, std::span(&decimals, 1)) == 1 &&
         decimals >= 0 && decimals <= max_fixed_decimals;
}

// Where the origin goes, named in any letter case; "center" is "centre".
bool read_origin(std::string_view text, part_origin& origin) {
  constexpr std::pair<std::string_view, part_origin> names[] = {{"top", part_origin::top},
                                                                {"centre", part_origin::centre},
                                                                {"center", part_origin::centre},
                                                                {"keep", part_origin::keep}};
  for (auto [name, where] : names)
    if (same_ignoring_case(text, name)) {
      origin = where;
      return true;
    }
  return false;
}

// A colour is an integer token from 0 to 511.
bool read_colour(std::string_view text, int& colour) {
  return is_an_integer(text) && string_read_integers(text, std::span(&colour, 1)) == 1 &&
         colour >= 0 && colour <= 511;
}

// The reading of one command line: what it has found so far.
struct reader {
  command_line line;
  double scale = 1;
  std::string scale_text = "1";
  double unit = 1;
  std::string unit_text;  // as given to --units; empty when not given
  bool colour_given = false;
  std::string part_only;  // the first option given that needs --part
  std::string each_only;  // the first option given that needs --each

  bool fail(std::string problem) {
    line.asks = request::bad_option;
    line.problem = std::move(problem);
    return false;
  }

  // Takes one option of the part's; false on an error.
  bool apply_part_option(option_id id, std::string_view value) {
    part_options& part = line.part_header;
    switch (id) {
      case option_id::title:
        // The parts library takes titles of at most 64 characters; a longer one would be
        // refused there, and cutting it could change its meaning.
        if (character_count(value) > title_limit)
          return fail("Title " + shown_name(value) + " is " +
                      std::to_string(character_count(value)) + " characters long; at most " +
                      std::to_string(title_limit) + " are allowed.");
        part.title = value;
        break;
      case option_id::author:
        part.author = value;
        break;
      case option_id::license:
        if (value.empty()) return fail("Invalid license (an empty text; none leaves it out).");
        part.license = value == "none" ? std::string_view() : value;
        break;
      case option_id::category:
        part.category = value;
        break;
      case option_id::solid_colours:
        part.solid_colours = true;
        break;
      case option_id::decimals:
        if (!read_decimals(value, part.decimals))
          return fail("Invalid number of decimals " + shown_name(value) + " (0 to " +
                      std::to_string(max_fixed_decimals) + ").");
        break;
      case option_id::origin:
        if (!read_origin(value, part.origin))
          return fail("Invalid origin " + shown_name(value) + " (top, centre or keep).");
        break;
      case option_id::no_quads:
        part.quads = false;
        break;
      default:  // the edge angle
        if (!read_edge_angle(value, part.edge_angle))
          return fail("Invalid edge angle " + shown_name(value) + ".");
    }
    return true;
  }

  // Takes one option and its argument, `value`. False when the
  // reading ends here: an error, or --help or --version.
  bool apply_option(const option_row& row, std::string_view value) {
    switch (row.id) {
      case option_id::help:
        line.asks = request::help;
        return false;
      case option_id::version:
        line.asks = request::version;
        return false;
      case option_id::scale:
        if (!read_scale_factor(value, scale))
          return fail("Invalid scale factor " + shown_name(value) + ".");
        scale_text = value;
        return true;
      case option_id::units:
        for (const unit_row& u : units_table) {
          if (same_ignoring_case(value, u.name)) {
            unit = u.ldraw_units;
            unit_text = value;
            return true;
          }
        }
        return fail("Invalid unit " + shown_name(value) + " (mm, cm, in or ldu).");
      case option_id::z_up:
        line.options.z_up = true;
        return true;
      case option_id::stats:
        line.stats = true;
        return true;
      case option_id::part:
        line.part = true;
        return true;
      case option_id::title:
      case option_id::author:
      case option_id::license:
      case option_id::category:
      case option_id::solid_colours:
      case option_id::decimals:
      case option_id::origin:
      case option_id::no_quads:
      case option_id::edges:
        if (!apply_part_option(row.id, value)) return false;
        // The part's texts and angle mean nothing without --part: say so rather than ignore.
        if (part_only.empty()) part_only = "--" + std::string(row.name);
        return true;
      case option_id::colour:
        if (!read_colour(value, line.options.colour))
          return fail("Invalid colour " + shown_name(value) + ".");
        colour_given = true;
        return true;
      case option_id::each:
        line.asks = request::each;
        return true;
      case option_id::output_dir:
      case option_id::jobs:
        if (row.id == option_id::output_dir) {
          if (value.empty()) return fail("Invalid output folder (an empty name).");
          line.output_dir = value;
        }
        if (row.id == option_id::jobs && !read_jobs(value, line.jobs))
          return fail("Invalid number of jobs " + shown_name(value) + " (1 to " +
                      std::to_string(most_jobs) + ").");
        if (each_only.empty()) each_only = "--" + std::string(row.name);
        return true;
      case option_id::progress:
        line.progress = progress_mode::always;
        return true;
      case option_id::quiet:
        line.progress = progress_mode::never;
        return true;
    }
    return true;
  }

  // "--name", "--name=value" or a prefix of a name; `next` is the argument after it.
  bool long_option(std::string_view arg, std::span<char* const> args, std::size_t& next) {
    const std::size_t equals = arg.find('=');
    const std::string_view typed = arg.substr(0, equals);
    const std::string_view name = typed.substr(2);
    std::vector<const option_row*> matches;
    for (const option_row& row : options_table) {
      if (row.name == name) {
        matches = {&row};
        break;
      }
      if (!name.empty() && row.name.starts_with(name)) matches.push_back(&row);
    }
    if (matches.empty()) return fail("Unknown option " + shown_name(arg) + ".");
    if (matches.size() > 1) {
      std::string names;
      for (const option_row* row : matches)
        names += (names.empty() ? "--" : ", --") + std::string(row->name);
      return fail("Ambiguous option " + shown_name(typed) + " (" + names + ").");
    }
    const option_row& row = *matches.front();
    if (row.argument.empty()) {
      if (equals != std::string_view::npos)
        return fail("Option --" + std::string(row.name) + " takes no value.");
      return apply_option(row, {});
    }
    if (equals != std::string_view::npos) return apply_option(row, arg.substr(equals + 1));
    if (next == args.size())
      return fail("Missing " + std::string(row.what) + " after " + shown_name(typed) + ".");
    return apply_option(row, args[next++]);
  }

  // "-x", flags combined ("-us"), a value attached ("-s2.5") or in the next argument.
  bool short_options(std::string_view arg, std::span<char* const> args, std::size_t& next) {
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const option_row* found = nullptr;
      for (const option_row& row : options_table)
        if (row.letter == arg[at]) found = &row;
      // An unknown first letter names the whole argument: a mistyped file name reads best so.
      if (!found && at == 1) return fail("Unknown option " + shown_name(arg) + ".");
      if (!found)
        return fail("Unknown option " + shown_name(std::string{'-', arg[at]}) + " in " +
                    shown_name(arg) + ".");
      const std::string typed = {'-', arg[at]};
      if (found->argument.empty()) {
        if (!apply_option(*found, {})) return false;
        continue;
      }
      if (at + 1 < arg.size()) return apply_option(*found, arg.substr(at + 1));
      if (next == args.size())
        return fail("Missing " + std::string(found->what) + " after " + typed + ".");
      return apply_option(*found, args[next++]);
    }
    return true;
  }

  // What the options and names make together, once all are read.
  void finish() {
    if (!line.part && !part_only.empty()) {
      fail("Option " + part_only + " needs --part.");
      return;
    }
    if (line.part && !colour_given) line.options.colour = 16;  // LDraw's main colour
    line.part_header.colour = line.options.colour;
    line.options.scale = scale * unit;
    if (!std::isfinite(line.options.scale)) {
      fail("Scale factor " + scale_text + " is too large with --units " + unit_text + ".");
      return;
    }
    std::vector<std::string>& names = line.names;
    if (line.asks == request::each) {
      if (names.empty()) fail("No file named for --each.");
      return;
    }
    if (!each_only.empty()) {
      fail("Option " + each_only + " needs --each.");
    } else if (names.empty()) {
      line.asks = request::no_file;
    } else if (names.size() > 2) {
      fail("Too many file names (" + std::to_string(names.size()) +
           "); --each converts each of them.");
    } else {
      line.stl_name = names[0];
      if (names.size() == 2) line.dat_name = names[1];
    }
  }
};

}  // namespace
// The file names go on a line of their own, indented as short_usage indents its continuation
// lines.
std::string usage() {
  std::string text = short_usage(program_name, help_text());
  text.append(usage_prefix.size() + program_name.size(), ' ');
  text += " <stlfile> [<ldrawfile>] | --each <stlfile>...\n";
  return text;
}

std::string option_help() { return help_text(); }

std::string no_file_usage() {
  return std::string(usage_prefix) + std::string(program_name) + " <stlfile> [<ldrawfile>]\n";
}

command_line read_command_line(std::span<char* const> args, name_expander expand) {
  reader read;
  command_line& line = read.line;
  std::size_t next = 0;
  bool options_ended = false;
  while (next < args.size()) {
    const std::string_view arg = args[next++];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (!expand) {
        line.names.emplace_back(arg);
        continue;
      }
      for (std::string& name : expand(arg)) line.names.push_back(std::move(name));
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg[1] == '-') {
      if (!read.long_option(arg, args, next)) return line;
    } else {
      if (!read.short_options(arg, args, next)) return line;
    }
  }
  read.finish();
  return line;
}

}  // namespace facetor
