// The command-line grammar, read without running the program.
#include "program/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace facetor;

namespace {

// The strings are taken by value because read_command_line gets writable char pointers: they point
// into args, which lives until the call returns. No program name goes in front, so the first
// element is the first argument and an empty list becomes an empty argv.
command_line read(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return read_command_line(argv);
}

// What a reading gives, in one line: "help", "no file", "error: MESSAGE", for a conversion
// "scale 2.5 z-up stats: IN > OUT", for a batch "each -d DIR -j N: NAME NAME".
std::string summary(const command_line& line) {
  // Indexed by the numeric value of line.progress, so the order here must match that of the
  // enumerators: 0 adds nothing, 1 is progress, 2 is quiet. A further enumerator needs an entry
  // here, or the index runs past the array.
  const char* progress[] = {"", " progress", " quiet"};
  // The cases before convert return from inside the switch, so the code after it formats a
  // conversion alone and may use the two file names.
  switch (line.asks) {
    case request::help:
      return "help";
    case request::version:
      return "version";
    case request::no_file:
      return "no file";
    case request::bad_option:
      return "error: " + line.problem;
    case request::each: {
      std::string text = "each";
      // An empty folder and a job count of 0 stand for options not given. They cannot hide a given
      // value, because the reading refuses both -d with an empty name and -j 0.
      if (!line.output_dir.empty()) text += " -d " + line.output_dir;
      if (line.jobs != 0) text += " -j " + std::to_string(line.jobs);
      text += std::string(progress[int(line.progress)]) + ":";
      for (const std::string& name : line.names) text += " " + name;
      return text;
    }
    case request::convert:
      break;
  }
  char scale[32];
  // Seventeen significant digits tell any two doubles apart, so a scale that is off in its last
  // bit fails its row: 0.4 times 2.5 must print as 1. The longest such text, with sign, point and
  // a three-digit exponent, has 24 characters and fits the buffer.
  std::snprintf(scale, sizeof scale, "%.17g", line.options.scale);
  // The first piece is made a std::string because two character arrays cannot be joined with +.
  return std::string("scale ") + scale + (line.options.z_up ? " z-up" : "") +
         (line.stats ? " stats" : "") + progress[int(line.progress)] + ": " + line.stl_name +
         " > " + line.dat_name;
}

// One case: the arguments without a program name, and the text summary must give for them.
struct row {
  std::vector<std::string> args;
  std::string expected;
};

// The failure message puts each argument in quotes, so that empty arguments and those with spaces
// or leading dashes can be told apart.
void check(const row& r) {
  std::string args;
  for (const std::string& arg : r.args) args += " '" + arg + "'";
  EXPECT_EQ(summary(read(r.args)), r.expected) << args;
}

TEST(CommandLine, OptionsMayComeAnywhereBeforeDoubleDash) {
  // With one name given, the output is out.dat. A repeated -s replaces the earlier value instead
  // of multiplying it (3 then 2.5 gives 2.5, not 7.5), and a repeated flag is the same as one.
  // After "--", "-s" and "3" are the input and output names, so the scale stays at the 2 read
  // before.
  const row rows[] = {
      {{"a.stl", "-s", "2"}, "scale 2: a.stl > out.dat"},
      {{"a.stl", "-s", "2", "b.dat"}, "scale 2: a.stl > b.dat"},
      {{"a.stl", "b.dat", "-u"}, "scale 1 z-up: a.stl > b.dat"},
      {{"-u", "a.stl", "--stats", "b.dat"}, "scale 1 z-up stats: a.stl > b.dat"},
      {{"--stats", "--stats", "a.stl", "-u", "-u"}, "scale 1 z-up stats: a.stl > out.dat"},
      {{"-s", "3", "a.stl", "-s", "2.5"}, "scale 2.5: a.stl > out.dat"},  // the last one counts
      // "--" ends the options; after it everything is a name, "--" too.
      {{"--", "-x.stl", "-y.dat"}, "scale 1: -x.stl > -y.dat"},
      {{"-s", "2", "--", "-s", "3"}, "scale 2: -s > 3"},
      {{"a.stl", "--", "-u"}, "scale 1: a.stl > -u"},
      {{"--", "--help"}, "scale 1: --help > out.dat"},
      {{"--", "--", "--"}, "scale 1: -- > --"},
      // "-" alone and the empty argument are names.
      {{"-", "-u", "-"}, "scale 1 z-up: - > -"},
      {{"", "-u"}, "scale 1 z-up:  > out.dat"},
  };
  for (const row& r : rows) check(r);
}

TEST(CommandLine, ValuesAttachedOrApartAndFlagsCombined) {
  // A short option takes the rest of its argument as its value, or the next argument when nothing
  // is left: -us2 is -u, then -s with 2. A long option splits at its first "=", so --scale=2=3 has
  // the value 2=3. An "=" with nothing after it still gives a value, an empty one: --scale= does
  // not go on to take a.stl, and --z= is refused as a flag with a value.
  const row rows[] = {
      {{"--scale=2.5", "a.stl"}, "scale 2.5: a.stl > out.dat"},
      {{"--scale", "2.5", "a.stl"}, "scale 2.5: a.stl > out.dat"},
      {{"-s2.5", "a.stl"}, "scale 2.5: a.stl > out.dat"},
      {{"-s", "2.5", "a.stl"}, "scale 2.5: a.stl > out.dat"},
      {{"-us", "2", "a.stl"}, "scale 2 z-up: a.stl > out.dat"},
      {{"-us2", "a.stl"}, "scale 2 z-up: a.stl > out.dat"},
      {{"-uu", "a.stl"}, "scale 1 z-up: a.stl > out.dat"},
      {{"-su", "a.stl"}, "error: Invalid scale factor u."},        // the rest of -su is s's value
      {{"-s", "-u", "a.stl"}, "error: Invalid scale factor -u."},  // so is the next argument
      {{"--scale=", "a.stl"}, "error: Invalid scale factor ."},
      {{"--scale=2=3", "a.stl"}, "error: Invalid scale factor 2=3."},
      {{"--z-up=yes", "a.stl"}, "error: Option --z-up takes no value."},
      {{"--z=", "a.stl"}, "error: Option --z-up takes no value."},
      {{"-uh", "a.stl"}, "help"},
  };
  for (const row& r : rows) check(r);
}

TEST(CommandLine, LongOptionsByAnyPrefixThatNamesOnlyOne) {
  // --sc is enough because --stats and --solid-colours do not begin with it, while --s fits all
  // three and is refused with the candidates listed. The prefix test goes one way: --scales is
  // longer than the option's name and so unknown. An empty name, as in --=2, is unknown too, not
  // ambiguous. The ambiguity message leaves out an attached value, the unknown-option message
  // keeps it.
  const row rows[] = {
      {{"--sc", "2", "a.stl"}, "scale 2: a.stl > out.dat"},
      {{"--sca=2", "a.stl"}, "scale 2: a.stl > out.dat"},
      {{"--z", "a.stl"}, "scale 1 z-up: a.stl > out.dat"},
      {{"--st", "a.stl"}, "scale 1 stats: a.stl > out.dat"},
      {{"--un", "in", "a.stl"}, "scale 63.5: a.stl > out.dat"},
      {{"--h"}, "help"},
      {{"--v"}, "version"},
      {{"--s", "a.stl"}, "error: Ambiguous option --s (--scale, --stats, --solid-colours)."},
      {{"--s=2", "a.stl"}, "error: Ambiguous option --s (--scale, --stats, --solid-colours)."},
      {{"--scales", "2", "a.stl"}, "error: Unknown option --scales."},
      {{"--=2", "a.stl"}, "error: Unknown option --=2."},
  };
  for (const row& r : rows) check(r);
}

TEST(CommandLine, UnitsMultiplyTheScale) {
  // The unit's factor and the -s value are multiplied whichever comes first: in with -s 2 gives
  // 63.5 * 2 = 127, and -s 0.4 with mm gives 0.4 * 2.5 = 1. A second --units replaces the first,
  // so cm then mm gives 2.5, not 62.5. The product must stay finite: 1e308 * 63.5 is beyond the
  // largest double, about 1.8e308, and is refused with both texts shown as typed.
  const row rows[] = {
      {{"--units", "mm", "a.stl"}, "scale 2.5: a.stl > out.dat"},
      {{"--units", "cm", "a.stl"}, "scale 25: a.stl > out.dat"},
      {{"--units", "in", "a.stl"}, "scale 63.5: a.stl > out.dat"},
      {{"--units", "ldu", "a.stl"}, "scale 1: a.stl > out.dat"},
      {{"--units=in", "-s", "2", "a.stl"}, "scale 127: a.stl > out.dat"},
      {{"-s", "0.4", "--units", "mm", "a.stl"}, "scale 1: a.stl > out.dat"},
      {{"--units", "cm", "--units", "mm", "a.stl"}, "scale 2.5: a.stl > out.dat"},
      // In any letter case, as STL's keywords are read.
      {{"--units", "MM", "a.stl"}, "scale 2.5: a.stl > out.dat"},
      {{"--units", "In", "a.stl"}, "scale 63.5: a.stl > out.dat"},
      {{"--units", "lDU", "a.stl"}, "scale 1: a.stl > out.dat"},
      {{"--units", "mm.", "a.stl"}, "error: Invalid unit mm. (mm, cm, in or ldu)."},
      {{"--units", "\xcd\xbcm", "a.stl"}, "error: Invalid unit \xcd\xbcm (mm, cm, in or ldu)."},
      {{"--units", "", "a.stl"}, "error: Invalid unit  (mm, cm, in or ldu)."},
      {{"-s", "1e308", "--units", "IN", "a.stl"},
       "error: Scale factor 1e308 is too large with --units IN."},
      {{"-s", "1e308", "--units", "in", "a.stl"},
       "error: Scale factor 1e308 is too large with --units in."},
  };
  for (const row& r : rows) check(r);
}

TEST(CommandLine, ErrorsHelpAndVersionEndTheReadingInOrder) {
  // Arguments are read from left to right, and the first help, version or bad option decides:
  // --help before -x gives help, -x before --help gives the error. The number of names is judged
  // after the last argument, so four names followed by --help still give help. A scale must be a
  // positive number that a double can hold: 1e-400 would round to 0 and is refused, as is a value
  // with a leading space.
  const row rows[] = {
      {{}, "no file"},
      {{"-u", "--stats"}, "no file"},
      {{"--"}, "no file"},
      {{"a.stl", "b.dat", "c.dat"},
       "error: Too many file names (3); --each converts each of them."},
      {{"a", "b", "c", "d", "--help"}, "help"},
      {{"-s", "2", "--help", "a.stl"}, "help"},
      {{"--help", "-x"}, "help"},
      {{"--version", "--help"}, "version"},
      {{"-x", "--help"}, "error: Unknown option -x."},
      {{"a.stl", "--bogus=1"}, "error: Unknown option --bogus=1."},
      // An unknown first letter names the whole argument, a later one itself.
      {{"-x.stl"}, "error: Unknown option -x.stl."},
      {{"-ux", "a.stl"}, "error: Unknown option -x in -ux."},
      {{"-s"}, "error: Missing scale factor after -s."},
      {{"-us"}, "error: Missing scale factor after -s."},
      {{"a.stl", "--sc"}, "error: Missing scale factor after --sc."},
      {{"a.stl", "--units"}, "error: Missing unit after --units."},
      {{"-s", "0", "a.stl"}, "error: Invalid scale factor 0."},
      {{"-s", "-2.5", "a.stl"}, "error: Invalid scale factor -2.5."},
      {{"-s", "1e-400", "a.stl"}, "error: Invalid scale factor 1e-400."},
      {{"-s", "nan", "a.stl"}, "error: Invalid scale factor nan."},
      {{"-s", " 2", "a.stl"}, "error: Invalid scale factor  2."},
  };
  for (const row& r : rows) check(r);
}

TEST(CommandLine, TextsEchoedInMessagesShowTheirControlBytesEscaped) {
  // As file names are shown: no forged message line, no terminal driven by ESC.
  const row rows[] = {
      {{"--scale", "1\nCannot open STL file x.stl for reading.", "a.stl"},
       "error: Invalid scale factor 1\\nCannot open STL file x.stl for reading.."},
      {{"--units", "\x1b[2J", "a.stl"}, "error: Invalid unit \\x1b[2J (mm, cm, in or ldu)."},
      {{"--colour=1\r2", "a.stl"}, "error: Invalid colour 1\\r2."},
      {{"--part", "--edges", "9\t0\\", "a.stl"}, "error: Invalid edge angle 9\\t0\\\\."},
      {{"--each", "-j", "\x7f", "a.stl"}, "error: Invalid number of jobs \\x7f (1 to 1024)."},
      {{"--x\ny", "a.stl"}, "error: Unknown option --x\\ny."},
      {{"-u\x01", "a.stl"}, "error: Unknown option -\\x01 in -u\\x01."},
      {{"--s\n=1", "a.stl"}, "error: Unknown option --s\\n=1."},
      {{"a.stl", "--sc\x1b"}, "error: Unknown option --sc\\x1b."},
      // Without a control byte, a backslash is only a backslash.
      {{"--scale", "1\\2", "a.stl"}, "error: Invalid scale factor 1\\2."},
  };
  for (const row& r : rows) check(r);
}

TEST(CommandLine, EachTakesAnyNumberOfNamesAndItsOwnOptions) {
  // --each may stand anywhere among the names, which keep their order. It needs at least one name,
  // and -d and -j are refused without it, under their long names even when typed short. A job
  // count is a whole number from 1 to 1024, with a plus sign allowed; 99999999999 does not fit 32
  // bits and must be refused, not wrapped into the range. A -q after --progress wins.
  const row rows[] = {
      {{"--each", "a.stl", "b.stl", "c.stl"}, "each: a.stl b.stl c.stl"},
      {{"a.stl", "--each"}, "each: a.stl"},
      {{"a.stl", "-d", "out", "b.stl", "--ea", "-j2", "c.stl"},
       "each -d out -j 2: a.stl b.stl c.stl"},
      {{"--each", "--output-dir=out", "--jobs", "+16", "a.stl"}, "each -d out -j 16: a.stl"},
      {{"--each", "-j", "1024", "--", "-a.stl"}, "each -j 1024: -a.stl"},
      {{"--each", "--progress", "a.stl"}, "each progress: a.stl"},
      {{"--each", "--progress", "-q", "a.stl"}, "each quiet: a.stl"},
      {{"-q", "a.stl"}, "scale 1 quiet: a.stl > out.dat"},
      {{"--pro", "a.stl", "b.dat"}, "scale 1 progress: a.stl > b.dat"},
      {{"--each"}, "error: No file named for --each."},
      {{"--each", "-j", "0", "a.stl"}, "error: Invalid number of jobs 0 (1 to 1024)."},
      {{"--each", "-j", "1025", "a.stl"}, "error: Invalid number of jobs 1025 (1 to 1024)."},
      {{"--each", "-j", "-1", "a.stl"}, "error: Invalid number of jobs -1 (1 to 1024)."},
      {{"--each", "-j", "2.0", "a.stl"}, "error: Invalid number of jobs 2.0 (1 to 1024)."},
      {{"--each", "-j", "99999999999", "a.stl"},
       "error: Invalid number of jobs 99999999999 (1 to 1024)."},
      {{"--each", "-d", "", "a.stl"}, "error: Invalid output folder (an empty name)."},
      {{"--each", "-d"}, "error: Missing output folder after -d."},
      {{"-d", "out", "a.stl"}, "error: Option --output-dir needs --each."},
      {{"a.stl", "-j2", "-d", "out"}, "error: Option --jobs needs --each."},
      {{"--e", "a.stl"}, "error: Ambiguous option --e (--edges, --each)."},
      {{"--p", "a.stl"}, "error: Ambiguous option --p (--part, --progress)."},
  };
  for (const row& r : rows) check(r);
}

TEST(CommandLine, UsageAndHelpFitTheTerminal) {
  EXPECT_EQ(no_file_usage(), "usage:  facetor <stlfile> [<ldrawfile>]\n");
  // The usage's lines: at most 78 columns, continuations under the first item.
  const std::string text = usage();
  // These 17 characters put the first item, the bracket, at index 16, the column the indent check
  // below expects of the continuation lines. The check is an ASSERT because the rest of the test
  // relies on it.
  ASSERT_EQ(text.substr(0, 17), "usage:  facetor [");
  // The condition both finds the next line end and stops the loop when there is none. end - at is
  // the line's length in bytes without its newline.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 78u) << text.substr(at, end - at);
    if (at > 0) {
      // Sixteen spaces and then another character are needed: a smaller indent gives a lower
      // index, a deeper one gives npos.
      EXPECT_EQ(text.substr(at, 17).find_first_not_of(' '), 16u) << "indent";
    }
  }
  const std::string help = option_help();
  // The help text may use 80 columns, two more than the usage.
  for (std::size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
}

}  // namespace
