// The command-line options, through the built program.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program/process.hpp"

namespace {

// The path comes from a macro that must be defined when this file is compiled. Tests add "/" and
// the file name themselves, so every fixture is named by its full path and can be read from a run
// in another folder.
const std::string fixtures = FACETOR_FIXTURES;

// The usage that --help and every command-line error print.
constexpr std::string_view usage =
    "usage:  facetor [-h] [--version] [-s <factor>] [--units <unit>] [-u] [--stats]\n"
    "                [--part] [--title <text>] [--author <text>] [--license <text>]\n"
    "                [--category <text>] [--solid-colours] [--decimals <n>]\n"
    "                [--origin <where>] [--no-quads] [--edges <angle>]\n"
    "                [--colour <n>] [--each] [-d <dir>] [-j <count>] [--progress]\n"
    "                [-q] [--]\n"
    "                <stlfile> [<ldrawfile>] | --each <stlfile>...\n";

// Lists the entries of the folder itself, without descending into subfolders. The order is
// whatever the file system gives, so a comparison with a list of two or more names would need a
// sort first; the callers expect one name or none.
std::vector<std::string> files_in(const temp_dir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    names.push_back(entry.path().filename().string());
  return names;
}

#ifndef _WIN32
// Runs a shell command line in `dir`; its exit status, or -1.
int shell(const temp_dir& dir, const std::string& command) {
  // The cd comes first so that relative names such as odd.stl and said.txt in the command mean
  // files in the test's folder. With && a failed cd skips the command, and the status is then that
  // of cd.
  int status = std::system(("cd '" + dir.path + "' && " + command).c_str());
  // A shell ended by a signal has no exit status of its own and yields -1, which differs from the
  // status 1 that the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// Used for failure messages only. The quotes keep empty arguments and blanks visible: {"-s", ""}
// becomes " '-s' ''".
std::string args_text(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " '" + arg + "'";
  return text;
}

// The coordinates mix signs, zeros and a small fraction, so that scaling and turning show in the
// output. The zero z of the last vertex is what would reveal a "-0" once the axes are turned.
const std::string one_facet =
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
  // The first case spells out its type because the element type of the braced list is deduced from
  // it; the others are bare braces. The cases also show that help wins over the rest of the line:
  // "--he" is enough of the name, a.stl need not exist, and three file names, otherwise an error,
  // do not matter when -h is among the options, even inside -uh.
  for (std::vector<std::string> args : {std::vector<std::string>{"-h"},
                                        {"--help"},
                                        {"--he"},
                                        {"-s", "2", "--help", "a.stl"},
                                        {"a.stl", "b.dat", "c.dat", "-uh"}}) {
    SCOPED_TRACE(args_text(args));
    process_result run = run_facetor(args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    // The output must begin with the exact usage text. The option lines after it are only searched
    // for, so their descriptions can be reworded without breaking the test.
    ASSERT_EQ(run.out.substr(0, usage.size()), usage);
    for (std::string_view option_line :
         {"\n-h  --help ", "\n--version ", "\n-s <factor>  --scale ", "\n--units <unit> ",
          "\n-u  --z-up ", "\n--stats ", "\n-- "}) {
      // Each pattern starts with a newline and ends with a blank, so it matches a whole option
      // name at the start of a line. "\n-- " therefore cannot be satisfied by "\n--version".
      EXPECT_NE(run.out.find(option_line), std::string::npos) << option_line;
    }
  }
}

TEST(Options, VersionIsTheProjectVersion) {
  process_result run = run_facetor({"--version"});
  EXPECT_EQ(run.exit_status, 0);
  // The version is joined to its neighbours as adjacent string literals, so FACETOR_VERSION has to
  // be defined as a quoted string.
  EXPECT_EQ(run.out, "facetor " FACETOR_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(Options, HelpAndVersionThatCannotBeWrittenFail) {
  temp_dir dir;
  for (const char* option : {"--help", "--version", "-h"}) {
    // Into a pipe nobody reads, and (where there is one) a full device.
    run_setup unread;
    // Output that nobody reads makes the write itself fail. The test then demands status 1 and a
    // message, so the program has to notice the failure instead of ending with 0.
    unread.output_unread = true;
    process_result run = run_facetor({option}, unread);
    EXPECT_EQ(run.exit_status, 1) << option;
    EXPECT_EQ(run.err, "Cannot write to standard output.\n") << option;
#ifndef _WIN32
    const std::string command =
        std::string(FACETOR_EXE) + " " + option + " > /dev/full 2> said.txt";
    // The shell changes folder before it starts the program, so FACETOR_EXE has to be a path that
    // still holds from there. The message is read back from said.txt because standard error is
    // redirected too.
    EXPECT_EQ(shell(dir, command), 1) << option;
    EXPECT_EQ(read_file(dir / "said.txt"), "Cannot write to standard output.\n") << option;
#endif
  }
}

TEST(Options, ScaleAndZUpMoveEveryVertex) {
  struct row {
    std::vector<std::string> options;
    std::string_view triangle;
  };
  // Expected numbers are one_facet's, multiplied by the factor: with 2.5, 1 2 3 becomes 2.5 5 7.5
  // and -0.4 becomes -1. Units are factors as well: mm is 2.5, cm 25, in 63.5 and ldu 1. A unit
  // and a scale multiply, so cm with 2 gives 50 for the first coordinate, but a repeated -s
  // replaces the earlier one, so 3 then 2.5 gives 2.5. The exponent may be written with d, and
  // -us2.5 packs a flag and an option with its value into one argument.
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
      {{"--units", "mm"}, "3 11 2.5 5 7.5 -1 0 0.0025 10.5 -12.5 0"},
      {{"--units", "in"}, "3 11 63.5 127 190.5 -25.4 0 0.0635 266.7 -317.5 0"},
      {{"--units", "cm", "-s", "2"}, "3 11 50 100 150 -20 0 0.05 210 -250 0"},
      {{"--units", "ldu"}, "3 11 1 2 3 -0.4 0 0.001 4.2 -5 0"},
      {{"-us2.5"}, "3 11 2.5 -7.5 5 -1 -0.0025 0 10.5 0 -12.5"},
      {{"--units=mm", "--z"}, "3 11 2.5 -7.5 5 -1 -0.0025 0 10.5 0 -12.5"},
  };
  for (const row& r : rows) {
    std::vector<std::string> args = r.options;
    // With "-" for both names the triangle goes in and out through the standard streams, so no
    // temporary folder is needed.
    args.insert(args.begin(), {"-", "-"});  // options after the names
    process_result run = run_facetor(args, ".", one_facet);
    EXPECT_EQ(run.exit_status, 0) << args_text(args);
    // The comparison covers the whole output, including the empty line before the solid's comment
    // and the one after it.
    EXPECT_EQ(run.out, "\n0 solid part\n\n" + std::string(r.triangle) + "\n") << args_text(args);
    EXPECT_EQ(run.err, "") << args_text(args);
  }
}

// Each triangle line of `dat` with every coordinate scaled by 2.5 and turned from +Z up.
std::string scaled_and_turned(const std::string& dat) {
  // Works out the expected output from a plain conversion, so the test needs no second set of
  // stored results.
  std::istringstream lines(dat);
  std::string line, result;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int type, colour;
    double v[9];
    // Reading stops at the first field that is not a number, so an empty line or "0 solid part"
    // fails here and is copied unchanged. Only lines of type 3 go on to the arithmetic.
    if (!(fields >> type >> colour) || type != 3) {
      result += line + "\n";
      continue;
    }
    for (double& value : v) fields >> value;
    result += "3 " + std::to_string(colour);
    for (int i = 0; i < 9; i += 3) {
      // A vertex (x, y, z) becomes (x, -z, y), so 1 2 3 gives 2.5 -7.5 5. The subtraction from 0.0
      // matters: a plain minus sign would turn a zero z into -0, which %g prints as "-0".
      for (double value : {v[i] * 2.5, 0.0 - v[i + 2] * 2.5, v[i + 1] * 2.5}) {
        char text[32];
        // %g keeps six significant digits and drops trailing zeros. The text has to match the
        // program's byte for byte, which is why the callers use fixtures with simple numbers.
        std::snprintf(text, sizeof text, " %g", value);
        result += text;
      }
    }
    result += "\n";
  }
  return result;
}

TEST(Options, ScaleAndZUpApplyToAsciiAndBinaryInput) {
  // Whole-number cubes, so the expected numbers can be worked out from the plain output.
  for (const char* name : {"cube_openscad", "cube_admesh", "cube_openscad_binary"}) {
    // Each name stands for a pair of fixtures: the .stl to convert and the .dat that holds its
    // conversion without options.
    std::string stl = fixtures + "/" + name + ".stl";
    process_result run = run_facetor({"--scale", "2.5", "--z-up", stl, "-"});
    EXPECT_EQ(run.exit_status, 0) << name;
    EXPECT_EQ(run.out, scaled_and_turned(read_file(fixtures + "/" + name + ".dat"))) << name;
  }
  // Standard input redirected from a binary file is a regular file, so it reads as binary.
  run_setup redirected;
  redirected.input_file = fixtures + "/cube_openscad_binary.stl";
  process_result run = run_facetor({"-s", "2.5", "-u", "-", "-"}, redirected);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, scaled_and_turned(read_file(fixtures + "/cube_openscad_binary.dat")));
}

TEST(Options, ScaleOneIsByteIdenticalToNoOption) {
  for (const char* name : {"odd_numbers.stl", "parts.stl", "cube_openscad_binary.stl"}) {
    std::string stl = fixtures + "/" + name;
    process_result plain = run_facetor({stl, "-"});
    // Both checks must hold before anything is compared. If the plain run failed or wrote nothing,
    // a scaled run that also wrote nothing would count as identical.
    ASSERT_EQ(plain.exit_status, 0) << name;
    ASSERT_NE(plain.out, "") << name;
    // Every spelling must read as exactly 1. The last one does because neighbouring doubles near 1
    // are about 2e-16 apart, so an excess of 1e-17 rounds away.
    for (const char* one : {"1", "1.0", "1e0", "1D0", "+1", "1.00000000000000001"}) {
      process_result scaled = run_facetor({"--scale", one, stl, "-"});
      EXPECT_EQ(scaled.exit_status, 0) << name << " " << one;
      EXPECT_EQ(scaled.out, plain.out) << name << " " << one;
    }
  }
}

TEST(Options, StandardInputToStandardOutputInAPipe) {
  std::string stl = read_file(fixtures + "/odd_numbers.stl");
  temp_dir dir;
  write_file(dir / "odd.stl", stl);
  // The conversion from file to file is the reference for all the stream runs below, so the test
  // stops here if it fails.
  ASSERT_EQ(run_facetor({"odd.stl", "odd.dat"}, dir.path).exit_status, 0);

  process_result piped = run_facetor({"-", "-"}, dir.path, stl);
  EXPECT_EQ(piped.exit_status, 0);
  // Data that passes through the pipes must equal the file output byte for byte, which also rules
  // out any message mixed into it.
  EXPECT_EQ(piped.out, read_file(dir / "odd.dat"));
  EXPECT_EQ(piped.err, "");

  // Standard input into a named file, and a named file out to standard output.
  EXPECT_EQ(run_facetor({"-", "in.dat"}, dir.path, stl).exit_status, 0);
  EXPECT_EQ(read_file(dir / "in.dat"), piped.out);
  EXPECT_EQ(run_facetor({"odd.stl", "-"}, dir.path).out, piped.out);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.dat"));

  // Whenever the data goes to standard output, the messages go to standard error.
  process_result missing = run_facetor({"missing.stl", "-"}, dir.path);
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Cannot open STL file missing.stl for reading.\n");

  // Writing standard output fails: into a pipe nobody reads, and (where there is one) a full
  // device.
  run_setup unread;
  unread.cwd = dir.path;
  unread.input_file = "odd.stl";
  unread.output_unread = true;
  // The input here is good, so only the failed write can give status 1. The message names the
  // output as "-", just as it was given on the command line.
  process_result failed = run_facetor({"-", "-"}, unread);
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.err, "Cannot write DAT file -.\n");
#ifndef _WIN32
  std::string full = std::string(FACETOR_EXE) + " - - < odd.stl > /dev/full 2> said.txt";
  EXPECT_EQ(shell(dir, full), 1);
  EXPECT_EQ(read_file(dir / "said.txt"), "Cannot write DAT file -.\n");
#endif

  // Standard input that is a folder cannot be read as STL.
  std::filesystem::create_directory(dir / "folder");
  run_setup folder;
  folder.cwd = dir.path;
  folder.input_file = "folder";
  process_result from_folder = run_facetor({"-", "-"}, folder);
  // The folder is reported with the same message as a file that cannot be opened, and nothing may
  // reach standard output.
  EXPECT_EQ(from_folder.exit_status, 1);
  EXPECT_EQ(from_folder.out, "");
  EXPECT_EQ(from_folder.err, "Cannot open STL file - for reading.\n");
}

TEST(Options, StatsCountEveryKindOfDroppedGroup) {
  const std::string stl = fixtures + "/dropped_groups.stl";
  const std::string line =
      "solids: 3, triangles written: 3, vertex groups dropped: 2 short (fewer than three "
      "vertices), 1 long (more than three, extra vertices ignored), 3 cut off (by a solid or "
      "end-solid line or the end of the input)\n";
  temp_dir dir;

  process_result to_file = run_facetor({"--stats", stl, "groups.dat"}, dir.path);
  EXPECT_EQ(to_file.exit_status, 0);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(to_file.err, line);

  // The same input through the standard streams must give the same counts. They go to standard
  // error, so the converted data on standard output still equals groups.dat.
  process_result to_stdout = run_facetor({"--stats", "-", "-"}, dir.path, read_file(stl));
  EXPECT_EQ(to_stdout.exit_status, 0);
  EXPECT_EQ(to_stdout.out, read_file(dir / "groups.dat"));
  EXPECT_EQ(to_stdout.err, line);

  process_result quiet = run_facetor({stl, "-"});
  EXPECT_EQ(quiet.out, to_stdout.out);
  EXPECT_EQ(quiet.err, "") << "no --stats, no counts";

  // Binary input reports no solids and no dropped groups. The cube's six faces of two triangles
  // each make the 12.
  process_result binary =
      run_facetor({"--stats", fixtures + "/cube_openscad_binary.stl", "-"}, dir.path);
  EXPECT_EQ(binary.err,
            "solids: 0, triangles written: 12, vertex groups dropped: 0 short (fewer than three "
            "vertices), 0 long (more than three, extra vertices ignored), 0 cut off (by a solid "
            "or end-solid line or the end of the input)\n");

  process_result failed = run_facetor({"--stats", "missing.stl", "-"}, dir.path);
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.err, "Cannot open STL file missing.stl for reading.\n") << "no counts";
}

TEST(Options, CommandLineErrorsExitWithStatusTwo) {
  struct row {
    std::vector<std::string> args;
    std::string problem;
  };
  // A value is taken even when it looks like something else: "-s -2.5" is a bad factor, not an
  // unknown option, and "-s a.stl b.dat" uses up the first name. Zero, 1e-400, which underflows to
  // zero, and 1e999, which overflows, are all refused. The inch row fails only on the product:
  // 63.5 times 1e307 is 6.35e308, above the largest double of about 1.8e308. Titles are counted in
  // characters, not bytes: 63 x's and two é are 65 characters in 67 bytes, and the message says
  // 65.
  const row rows[] = {
      {{"-x", "a.stl"}, "Unknown option -x."},
      {{"a.stl", "--bogus=2.5"}, "Unknown option --bogus=2.5."},
      {{"-ux", "a.stl"}, "Unknown option -x in -ux."},
      {{"--stats", "-x.stl"}, "Unknown option -x.stl."},
      {{"--s", "2", "a.stl"}, "Ambiguous option --s (--scale, --stats, --solid-colours)."},
      {{"--z-up=1", "a.stl"}, "Option --z-up takes no value."},
      {{"-s"}, "Missing scale factor after -s."},
      {{"-u", "--scale"}, "Missing scale factor after --scale."},
      {{"a.stl", "--units"}, "Missing unit after --units."},
      {{"a.stl", "--units", "ft"}, "Invalid unit ft (mm, cm, in or ldu)."},
      {{"a.stl", "--units", "in", "-s", "1e307"},
       "Scale factor 1e307 is too large with --units in."},
      {{"a.stl", "b.dat", "c.dat"}, "Too many file names (3); --each converts each of them."},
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
      {{"--colour"}, "Missing colour after --colour."},
      {{"--colour", "512", "a.stl"}, "Invalid colour 512."},
      {{"--colour", "-1", "a.stl"}, "Invalid colour -1."},
      {{"--colour", "4.0", "a.stl"}, "Invalid colour 4.0."},
      {{"--part", "--edges", "-1", "a.stl"}, "Invalid edge angle -1."},
      {{"--part", "--edges", "180.5", "a.stl"}, "Invalid edge angle 180.5."},
      {{"--part", "--edges", "nan", "a.stl"}, "Invalid edge angle nan."},
      {{"--part", "--edges"}, "Missing edge angle after --edges."},
      {{"--part", "--title"}, "Missing title after --title."},
      {{"--part", "--author"}, "Missing author after --author."},
      {{"--title", "Brick", "a.stl"}, "Option --title needs --part."},
      {{"--part", "--title", std::string(65, 'x'), "a.stl"},
       "Title " + std::string(65, 'x') + " is 65 characters long; at most 64 are allowed."},
      {{"--part", "--title", std::string(63, 'x') + "\xc3\xa9\xc3\xa9", "a.stl"},
       "Title " + std::string(63, 'x') +
           "\xc3\xa9\xc3\xa9 is 65 characters long; at most 64 are allowed."},
      {{"--part", "--license=", "a.stl"}, "Invalid license (an empty text; none leaves it out)."},
      {{"--part", "--category"}, "Missing category after --category."},
      {{"--license", "none", "a.stl"}, "Option --license needs --part."},
      {{"--category", "Brick", "a.stl"}, "Option --category needs --part."},
      {{"--solid-colours", "a.stl"}, "Option --solid-colours needs --part."},
      {{"--edges", "20", "--author", "me", "a.stl"}, "Option --edges needs --part."},
      {{"--part", "--decimals", "7", "a.stl"}, "Invalid number of decimals 7 (0 to 6)."},
      {{"--part", "--decimals", "-1", "a.stl"}, "Invalid number of decimals -1 (0 to 6)."},
      {{"--part", "--decimals", "2.5", "a.stl"}, "Invalid number of decimals 2.5 (0 to 6)."},
      {{"--part", "--decimals="}, "Invalid number of decimals  (0 to 6)."},
      {{"--part", "--decimals"}, "Missing number of decimals after --decimals."},
      {{"--part", "--origin", "bottom", "a.stl"}, "Invalid origin bottom (top, centre or keep)."},
      {{"--part", "--origin"}, "Missing origin after --origin."},
      {{"--decimals", "2", "a.stl"}, "Option --decimals needs --part."},
      {{"--origin", "top", "a.stl"}, "Option --origin needs --part."},
      {{"--no-quads", "a.stl"}, "Option --no-quads needs --part."},
      {{"--o", "x", "a.stl"}, "Ambiguous option --o (--origin, --output-dir)."},
      {{"a.stl", "--scale=2.5mm"}, "Invalid scale factor 2.5mm."},
  };
  temp_dir dir;
  // The input exists and is valid, so a refusal can come only from the command line and not from a
  // missing file.
  write_file(dir / "a.stl", one_facet);
  for (const row& r : rows) {
    process_result run = run_facetor(r.args, dir.path);
    EXPECT_EQ(run.exit_status, 2) << args_text(r.args);
    EXPECT_EQ(run.out, "") << args_text(r.args);
    // The problem comes first, then the full usage, with nothing before, between or after them. A
    // new option changes the usage constant above and so affects every row.
    EXPECT_EQ(run.err, std::string(r.problem) + "\n" + std::string(usage)) << args_text(r.args);
    // No row may create a file, not even a temporary one. The folder is shared by all rows, so a
    // file left by one would make the later rows fail too.
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"a.stl"}) << args_text(r.args);
  }
}

TEST(Options, NoFileNamedPrintsTheUsageLine) {
  // Options without a file name, or a bare "--", are treated differently from the errors above:
  // the status is also 2, but a one-line usage goes to standard output and standard error stays
  // empty.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--stats"}, {"-s", "2.5", "-u"}, {"--"}}) {
    // Each case gets a fresh folder, so a stray file is reported for the case that made it.
    temp_dir dir;
    process_result run = run_facetor(args, dir.path);
    EXPECT_EQ(run.exit_status, 2) << args_text(args);
    EXPECT_EQ(run.out, "usage:  facetor <stlfile> [<ldrawfile>]\n") << args_text(args);
    EXPECT_EQ(run.err, "") << args_text(args);
    EXPECT_TRUE(files_in(dir).empty()) << args_text(args);
  }
}

TEST(Options, DoubleDashEndsTheOptions) {
  temp_dir dir;
  // The name begins with a dash, so without "--" it would be read as an option and refused.
  write_file(dir / "-x.stl", one_facet);
  const std::string plain = "\n0 solid part\n\n3 11 1 2 3 -0.4 0 0.001 4.2 -5 0\n";

  // The "--" covers every argument after it, so the output name may begin with a dash as well.
  EXPECT_EQ(run_facetor({"--", "-x.stl", "-y.dat"}, dir.path).exit_status, 0);
  EXPECT_EQ(read_file(dir / "-y.dat"), plain);

  // Options before "--" keep their effect: with factor 2 the vertex 1 2 3 becomes 2 4 6 and -0.4
  // becomes -0.8.
  process_result scaled = run_facetor({"-s", "2", "--", "-x.stl", "-"}, dir.path);
  EXPECT_EQ(scaled.exit_status, 0);
  EXPECT_EQ(scaled.out, "\n0 solid part\n\n3 11 2 4 6 -0.8 0 0.002 8.4 -10 0\n");

  // After "--", "-" still names a standard stream.
  process_result piped = run_facetor({"--", "-", "-"}, dir.path, one_facet);
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.out, plain);
}

}  // namespace
