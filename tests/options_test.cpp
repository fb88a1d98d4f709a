// The command-line options, through the built program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;

// The path comes from the build as a string literal; holding it as a std::string lets the tests
// append a file name with +.
const std::string fixtures = FACETOR_FIXTURES;

// The usage that --help and every command-line error print.
constexpr std::string_view usage =
    "usage:  facetor [-h] [--version] [-s <factor>] [-u] [--stats] [--]\n"
    "                <stlfile> [<ldrawfile>]\n";

// An empty folder of its own for one test, removed with everything in it at the end.
struct scratch_dir {
  // Set only once the folder exists, so it stays empty when mkdtemp fails.
  fs::path path;
  scratch_dir() {
    // mkdtemp replaces the six X's in place with a unique ending, so the template has to be a
    // writable string.
    std::string name = (fs::temp_directory_path() / "facetor_options_XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) path = name;
  }
  ~scratch_dir() {
    // With an error code, a failed removal is reported there and not thrown; an exception leaving
    // a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  // Bare names of the direct entries, in whatever order the file system lists them: a test that
  // expects more than one name has to sort them first.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so comparing with
// a non-empty expected text also catches an output that was never created.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the whole text is in place before a program is started on it.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs facetor with `args` in `dir`, `input` on its standard input.
program_run facetor(std::vector<std::string> args, std::string_view input = {},
                    const std::string& dir = {}) {
  // run_program takes the program as the first element of its list; `args` is a copy, so the
  // caller's list is unchanged.
  args.insert(args.begin(), FACETOR_EXE);
  return run_program(args, input, dir);
}

// The quotes make an empty argument and leading blanks visible in a failure message: {"-s", "
// 2.5"} becomes " '-s' ' 2.5'".
std::string args_text(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " '" + arg + "'";
  return text;
}

// The last vertex has a zero z, which --z-up negates and moves to y, where a plain negation would
// print -0.
constexpr std::string_view one_facet =
    "solid part\n"
    "facet normal 0 0 1\n"
    "outer loop\n"
    "vertex 1 2 3\n"
    "vertex -0.4 0 0.001\n"
    "vertex 4.2 -5 0\n"
    "endloop\n"
    "endfacet\n"
    "endsolid part\n";

TEST(Options, HelpPrintsTheUsageThenOneLinePerOption) {
  // Only the first list spells out its type; the loop deduces the element type from it for the
  // others. The last one has --help after another option and before a file name.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-h"}, {"--help"}, {"-s", "2", "--help", "a.stl"}}) {
    SCOPED_TRACE(args_text(args));
    program_run run = facetor(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // substr stops at the end of a shorter output, so a truncated help text fails the comparison
    // and does not throw.
    ASSERT_EQ(run.out.substr(0, usage.size()), usage);
    // The leading newline ties each entry to the start of a line, and the trailing blank keeps "--
    // " from matching "--version".
    for (std::string_view option_line : {"\n-h  --help ", "\n--version ", "\n-s <factor>  --scale ",
                                         "\n-u  --z-up ", "\n--stats ", "\n-- "}) {
      EXPECT_NE(run.out.find(option_line), std::string::npos) << option_line;
    }
  }
}

TEST(Options, VersionIsTheProjectVersion) {
  program_run run = facetor({"--version"});
  EXPECT_EQ(run.status, 0);
  // Adjacent literals are joined at compile time, so FACETOR_VERSION must be defined as a quoted
  // string.
  EXPECT_EQ(run.out, "facetor " FACETOR_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(Options, ScaleAndZUpMoveEveryVertex) {
  struct row {
    std::vector<std::string> options;
    std::string_view triangle;
  };
  // With "-s 2.5 -u" the first vertex (1, 2, 3) scales to (2.5, 5, 7.5) and turns into (2.5, -7.5,
  // 5), whichever option comes first. A "d" exponent reads like "e". A repeated -s replaces the
  // earlier factor: 3 then 2.5 gives 2.5, not 7.5.
  const row rows[] = {
      {{}, "3 11 1 2 3 -0.4 0 0.001 4.2 -5 0"},
      {{"--scale", "2.5"}, "3 11 2.5 5 7.5 -1 0 0.0025 10.5 -12.5 0"},
      {{"-s", "2.5d0"}, "3 11 2.5 5 7.5 -1 0 0.0025 10.5 -12.5 0"},
      {{"-s", "1e3"}, "3 11 1000 2000 3000 -400 0 1 4200 -5000 0"},
      {{"-s", "0.001"}, "3 11 0.001 0.002 0.003 -0.0004 0 1e-06 0.0042 -0.005 0"},
      // (x, y, z) becomes (x, -z, y); a zero z turns into 0, not -0.
      {{"--z-up"}, "3 11 1 -3 2 -0.4 -0.001 0 4.2 0 -5"},
      {{"-u"}, "3 11 1 -3 2 -0.4 -0.001 0 4.2 0 -5"},
      {{"-s", "2.5", "-u"}, "3 11 2.5 -7.5 5 -1 -0.0025 0 10.5 0 -12.5"},
      {{"-u", "--scale", "2.5"}, "3 11 2.5 -7.5 5 -1 -0.0025 0 10.5 0 -12.5"},
      {{"-s", "3", "-s", "2.5"}, "3 11 2.5 5 7.5 -1 0 0.0025 10.5 -12.5 0"},
  };
  for (const row& r : rows) {
    std::vector<std::string> args = r.options;
    args.insert(args.end(), {"-", "-"});
    program_run run = facetor(args, one_facet);
    EXPECT_EQ(run.status, 0) << args_text(args);
    EXPECT_EQ(run.out, "\n0 solid part\n\n" + std::string(r.triangle) + "\n") << args_text(args);
    EXPECT_EQ(run.err, "") << args_text(args);
  }
}

TEST(Options, ScaleOneIsByteIdenticalToNoOption) {
  for (const char* fixture : {"odd_numbers.stl", "dropped_groups.stl"}) {
    std::string stl = fixtures + "/" + fixture;
    program_run plain = facetor({stl, "-"});
    ASSERT_EQ(plain.status, 0) << fixture;
    // Without this, two empty outputs would count as identical below.
    ASSERT_NE(plain.out, "") << fixture;
    // The last text is nearer to 1 than to the next double, about 2.2e-16 above it, so it reads as
    // exactly 1.
    for (const char* one : {"1", "1.0", "1e0", "1D0", "+1", "1.00000000000000001"}) {
      program_run scaled = facetor({"--scale", one, stl, "-"});
      EXPECT_EQ(scaled.status, 0) << fixture << " " << one;
      EXPECT_EQ(scaled.out, plain.out) << fixture << " " << one;
    }
  }
}

TEST(Options, StandardInputToStandardOutputInAPipe) {
  std::string stl = read_file(fixtures + "/odd_numbers.stl");
  scratch_dir dir;
  program_run to_file = facetor({"odd.stl", "odd.dat"}, {}, dir.path);
  ASSERT_EQ(to_file.status, 1);  // not there yet: the message lands on standard output
  EXPECT_EQ(to_file.out, "Cannot open STL file odd.stl for reading.\n");
  write_file(dir.path / "odd.stl", stl);
  to_file = facetor({"odd.stl", "odd.dat"}, {}, dir.path);
  ASSERT_EQ(to_file.status, 0);

  program_run piped = facetor({"-", "-"}, stl, dir.path);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, read_file(dir.path / "odd.dat"));
  EXPECT_EQ(piped.err, "");

  // Standard input into a named file, and a named file out to standard output.
  EXPECT_EQ(facetor({"-", "in.dat"}, stl, dir.path).status, 0);
  EXPECT_EQ(read_file(dir.path / "in.dat"), piped.out);
  // With no output named, the result goes to out.dat in the working folder.
  EXPECT_EQ(facetor({"odd.stl"}, {}, dir.path).status, 0);
  EXPECT_EQ(read_file(dir.path / "out.dat"), piped.out);

  // Whenever the data goes to standard output, the messages go to standard error.
  program_run missing = facetor({"missing.stl", "-"}, {}, dir.path);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Cannot open STL file missing.stl for reading.\n");

  // The shell takes the argument after the script as $0 and the rest as $@, so no path needs
  // quoting, and exec makes the exit status facetor's own. Writes to /dev/full fail as on a full
  // disk.
  program_run full = run_program(
      {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", FACETOR_EXE, "-", "-"}, stl, dir.path);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "Cannot write DAT file -.\n");
}

TEST(Options, StatsCountEveryKindOfDroppedGroup) {
  const std::string stl = fixtures + "/dropped_groups.stl";
  const std::string line =
      "solids: 3, triangles written: 3, vertex groups dropped: 2 short (fewer than three "
      "vertices), 1 long (more than three, extra vertices ignored), 3 cut off (by a solid or "
      "end-solid line or the end of the input)\n";
  scratch_dir dir;

  program_run to_file = facetor({"--stats", stl, "groups.dat"}, {}, dir.path);
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  // The counts go to standard error even when the data goes to a file, unlike the failure
  // messages, which then land on standard output.
  EXPECT_EQ(to_file.err, line);

  program_run to_stdout = facetor({"--stats", "-", "-"}, read_file(stl));
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(to_stdout.out, read_file(dir.path / "groups.dat"));
  EXPECT_EQ(to_stdout.err, line);

  program_run quiet = facetor({stl, "-"});
  EXPECT_EQ(quiet.out, to_stdout.out);
  EXPECT_EQ(quiet.err, "") << "no --stats, no counts";

  program_run failed = facetor({"--stats", "missing.stl", "-"}, {}, dir.path);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "Cannot open STL file missing.stl for reading.\n") << "no counts";
}

TEST(Options, CommandLineErrorsExitWithStatusTwo) {
  struct row {
    std::vector<std::string> args;
    std::string_view problem;
  };
  // Short options cannot be bundled, and "--scale=" is not a form of --scale. The argument after
  // -s is taken as the factor whatever it looks like, so "-2.5" and "a.stl" are bad factors, not
  // an option or a file. A factor must be finite and above zero: 1e999 overflows and 1e-400
  // vanishes to zero, and both are refused.
  const row rows[] = {
      {{"-x", "a.stl"}, "Unknown option -x."},
      {{"--scale=2.5", "a.stl"}, "Unknown option --scale=2.5."},
      {{"-us", "2", "a.stl"}, "Unknown option -us."},
      {{"--stats", "-x.stl"}, "Unknown option -x.stl."},
      {{"-s"}, "Missing scale factor after -s."},
      {{"-u", "--scale"}, "Missing scale factor after --scale."},
      {{"-s", "abc", "a.stl"}, "Invalid scale factor abc."},
      {{"-s", "2.5mm", "a.stl"}, "Invalid scale factor 2.5mm."},
      {{"-s", " 2.5", "a.stl"}, "Invalid scale factor  2.5."},
      {{"-s", "", "a.stl"}, "Invalid scale factor ."},
      {{"-s", "0", "a.stl"}, "Invalid scale factor 0."},
      {{"-s", "-2.5", "a.stl"}, "Invalid scale factor -2.5."},
      {{"-s", "1e999", "a.stl"}, "Invalid scale factor 1e999."},
      {{"-s", "1e-400", "a.stl"}, "Invalid scale factor 1e-400."},
      {{"-s", "inf", "a.stl"}, "Invalid scale factor inf."},
      {{"-s", "nan", "a.stl"}, "Invalid scale factor nan."},
      {{"-s", "a.stl", "b.dat"}, "Invalid scale factor a.stl."},
  };
  scratch_dir dir;
  // A real input, so that a run that got past its error would convert it and leave an extra file
  // for the folder check to find.
  write_file(dir.path / "a.stl", one_facet);
  for (const row& r : rows) {
    program_run run = facetor(r.args, {}, dir.path);
    EXPECT_EQ(run.status, 2) << args_text(r.args);
    EXPECT_EQ(run.out, "") << args_text(r.args);
    EXPECT_EQ(run.err, std::string(r.problem) + "\n" + std::string(usage)) << args_text(r.args);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"a.stl"}) << args_text(r.args);
  }
}

TEST(Options, NoFileNamedPrintsTheUsageLine) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"--stats"}, {"-s", "2.5", "-u"}, {"--"}}) {
    program_run run = facetor(args);
    EXPECT_EQ(run.status, 2) << args_text(args);
    // Unlike the errors above, this shorter usage goes to standard output, though the status is 2
    // as well.
    EXPECT_EQ(run.out, "usage:  facetor <stlfile> [<ldrawfile>]\n") << args_text(args);
    EXPECT_EQ(run.err, "") << args_text(args);
  }
}

TEST(Options, DoubleDashEndsTheOptions) {
  scratch_dir dir;
  write_file(dir.path / "-x.stl", one_facet);
  const std::string triangle = "\n0 solid part\n\n3 11 1 2 3 -0.4 0 0.001 4.2 -5 0\n";

  EXPECT_EQ(facetor({"--", "-x.stl", "-y.dat"}, {}, dir.path).status, 0);
  EXPECT_EQ(read_file(dir.path / "-y.dat"), triangle);

  // Options before the "--" still apply: at factor 2, -0.4 becomes -0.8 and 0.001 becomes 0.002.
  program_run scaled = facetor({"-s", "2", "--", "-x.stl", "-"}, {}, dir.path);
  EXPECT_EQ(scaled.status, 0);
  EXPECT_EQ(scaled.out, "\n0 solid part\n\n3 11 2 4 6 -0.8 0 0.002 8.4 -10 0\n");

  // After "--", "-" still names a standard stream.
  program_run piped = facetor({"--", "-", "-"}, one_facet);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, triangle);
}

}  // namespace
