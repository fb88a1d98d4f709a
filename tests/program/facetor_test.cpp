// The program as users run it: arguments, files, messages and exit statuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <utility>

#include "facetor/convert.hpp"
#include "program/process.hpp"

namespace {

// The build defines the macro as the fixtures folder. File names are appended after a slash.
const std::string fixtures = FACETOR_FIXTURES;
// The least text that converts: three vertex lines closed by endloop, with no solid or facet line
// around them.
const std::string triangle_stl = "vertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n";
// An LDraw line of type 3, a triangle, with colour 11 and the nine coordinates in input order. A
// solid's name can lead to another colour, as the brick_4 row further down shows.
const std::string triangle_dat = "3 11 1 2 3 4 5 6 7 8 9\n";

bool exists(const std::string& path) { return std::filesystem::exists(native_path(path)); }

TEST(Facetor, ConvertsFilesFromRealExporters) {
  // Each name stands for a pair of fixtures, the .stl to convert and the .dat the result must
  // equal byte for byte.
  for (const char* name : {"cube_openscad", "cube_admesh", "cube_assimp", "cube_meshio",
                           "cube_openscad_binary", "parts"}) {
    temp_dir dir;
    // This run gets no working folder, so both file names are spelled out in full. The fresh
    // folder of each round keeps one output from passing for another.
    process_result run = run_facetor({fixtures + "/" + name + ".stl", dir / "out.dat"});
    EXPECT_EQ(run.exit_status, 0) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(run.err, "") << name;
    EXPECT_EQ(read_file(dir / "out.dat"), read_file(fixtures + "/" + name + ".dat")) << name;
  }
}

TEST(Facetor, NoArgumentPrintsUsageAndFails) {
  temp_dir dir;
  // The run takes place in an empty folder, so an out.dat written there by default would be
  // noticed.
  process_result run = run_facetor({}, dir.path);
  // Status 2 means that the command line itself was refused. A conversion that was tried and
  // failed ends with 1, as the tests below show.
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "usage:  facetor <stlfile> [<ldrawfile>]\n");
  EXPECT_FALSE(exists(dir / "out.dat"));
}

TEST(Facetor, OutputDefaultsToOutDat) {
  temp_dir dir;
  write_file(dir / "in.stl", triangle_stl);
  // This text is 26 bytes long and the conversion 23, so writing over it without cutting the file
  // would leave a tail that the comparison finds.
  write_file(dir / "out.dat", "old contents that must go\n");
  process_result run = run_facetor({"in.stl"}, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(dir / "out.dat"), triangle_dat);
}

// "facetor *.stl" in a folder of three meshes once wrote LDraw over the second one.
TEST(Facetor, MoreThanTwoNamesTouchNoFile) {
  temp_dir dir;
  for (const char* name : {"a.stl", "b.stl", "c.stl"}) write_file(dir / name, triangle_stl);
  struct row {
    std::vector<std::string> args;
    // How many names the message must count. Options, their values and "--" are not names: the
    // second row has six arguments and three names.
    int names;
  };
  const row rows[] = {{{"a.stl", "b.stl", "c.stl"}, 3},
                      {{"-u", "a.stl", "b.stl", "-s", "2", "c.stl"}, 3},
                      {{"a.stl", "b.stl", "--", "c.stl", "d.dat"}, 4}};
  for (const row& r : rows) {
    process_result run = run_facetor(r.args, dir.path);
    EXPECT_EQ(run.exit_status, 2);
    // A refused command line is reported on standard error, unlike a failed conversion, whose
    // message goes to standard output.
    EXPECT_EQ(run.out, "");
    const std::string problem =
        "Too many file names (" + std::to_string(r.names) + "); --each converts each of them.\n";
    // Just the start is compared, because the usage follows the problem. The newline searched for
    // below makes sure that the usage begins a line of its own.
    EXPECT_EQ(run.err.substr(0, problem.size()), problem);
    EXPECT_NE(run.err.find("\nusage:  facetor "), std::string::npos);
    // The second name is the one at risk, as it would be the output of a two-name command. All
    // three inputs must still hold their triangle.
    for (const char* name : {"a.stl", "b.stl", "c.stl"})
      EXPECT_EQ(read_file(dir / name), triangle_stl) << name;
    EXPECT_FALSE(exists(dir / "out.dat"));
    EXPECT_FALSE(exists(dir / "d.dat"));
  }
}

TEST(Facetor, FailuresReportOnStandardOutputAndLeaveNoOutput) {
  temp_dir dir;
  write_file(dir / "in.stl", triangle_stl);
  std::filesystem::create_directory(dir / "folder.stl");
  // A failing run and its exact message. The field absent stays empty where there is no output to
  // look for: the name is empty, or belongs to a folder that was there before.
  struct row {
    const char* why;
    std::vector<std::string> args;
    std::string message;
    std::string absent;  // an output that must not exist afterwards
  };
  // The messages repeat the names as typed, relative to the folder the run starts in. A folder is
  // refused like a file that cannot be opened, whether it is given as input or as output.
  const row rows[] = {
      {"missing input",
       {"nope.stl", "a.dat"},
       "Cannot open STL file nope.stl for reading.\n",
       "a.dat"},
      {"input is a folder",
       {"folder.stl", "b.dat"},
       "Cannot open STL file folder.stl for reading.\n",
       "b.dat"},
      {"output folder missing",
       {"in.stl", "no/such/dir.dat"},
       "Cannot open DAT file no/such/dir.dat for writing.\n",
       "no/such/dir.dat"},
      {"output is a folder",
       {"in.stl", "folder.stl"},
       "Cannot open DAT file folder.stl for writing.\n",
       ""},
      // Refused before reading, not after the whole conversion.
      {"empty output name", {"in.stl", ""}, "Cannot open DAT file  for writing.\n", ""},
  };
  for (const row& r : rows) {
    process_result run = run_facetor(r.args, dir.path);
    EXPECT_EQ(run.exit_status, 1) << r.why;
    EXPECT_EQ(run.out, r.message) << r.why;
    if (!r.absent.empty()) {
      EXPECT_FALSE(exists(dir / r.absent)) << r.why;
    }
  }
}

TEST(Facetor, ReadAndWriteErrorsAfterOpeningAreReported) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file that fails to read once open (as /proc/self/mem) nor a "
                  "device that takes no data (as /dev/full); a failing write to standard output "
                  "is shown with an unread pipe in Options.StandardInputToStandardOutputInAPipe";
#else
  temp_dir dir;
  write_file(dir / "in.stl", triangle_stl);
  // This file opens, but reading it from the start fails, because nothing is mapped at address 0.
  // The message must therefore be the one for reading, not the one for opening, and no started
  // output may stay behind.
  process_result run = run_facetor({"/proc/self/mem", "c.dat"}, dir.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "Cannot read STL file /proc/self/mem.\n");
  EXPECT_FALSE(exists(dir / "c.dat"));

  // This device can be opened, but each write to it fails as if the disk were full. The error thus
  // shows up after opening, when data is written out.
  run = run_facetor({"in.stl", "/dev/full"}, dir.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "Cannot write DAT file /dev/full.\n");
  EXPECT_TRUE(exists("/dev/full"));  // a device output is never removed
#endif
}

TEST(Facetor, BrokenBinaryFilesAreNotConverted) {
  temp_dir dir;
  std::string binary = read_file(fixtures + "/cube_openscad_binary.stl");
  // One byte less leaves the last facet record incomplete, so the length no longer fits the binary
  // layout.
  write_file(dir / "cut.stl", binary.substr(0, binary.size() - 1));
  // The output exists beforehand to show that a failed run keeps it: neither emptying it on
  // opening nor deleting it afterwards would pass.
  write_file(dir / "old.dat", "an earlier conversion\n");
  process_result run = run_facetor({"cut.stl", "old.dat"}, dir.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "Cannot read STL file cut.stl.\n");
  EXPECT_EQ(read_file(dir / "old.dat"), "an earlier conversion\n");
}

TEST(Facetor, AnInputWithoutSolidFacetOrVertexLinesGetsAWarning) {
  struct row {
    const char* name;
    std::string contents;
    bool warned;
  };
  // What counts is whether a line with one of the keywords occurs, in any letter case, not whether
  // a triangle comes out. The last three inputs give no triangle either, yet they get no warning.
  // The v lines of tri.obj are not vertex lines.
  const row rows[] = {
      {"README.md", "# facetor\n\nConverts meshes.\n", true},
      {"tri.obj", "v 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 3\n", true},
      {"empty.stl", "", true},
      {"empty binary.stl", std::string(84, '\0'), true},  // a whole binary file of no facet
      {"facets only.stl", "  FACET NORMAL 0 0 1\nendfacet\n", false},
      {"short group.stl", "vertex 1 2 3\nendloop\n", false},
      {"solid only.stl", "solid a\nendsolid a\n", false},
  };
  temp_dir dir;
  for (const row& r : rows) {
    write_file(dir / r.name, r.contents);
    const std::string warning =
        r.warned ? "STL file " + std::string(r.name) + " holds no triangles.\n" : "";
    // The output and the exit status are those of any conversion.
    process_result run = run_facetor({r.name, "out.dat"}, dir.path);
    EXPECT_EQ(run.exit_status, 0) << r.name;
    EXPECT_EQ(run.out, "") << r.name;
    EXPECT_EQ(run.err, warning) << r.name;
    // The expected text comes from the library's own conversion of the same bytes, so this row
    // checks that the program adds nothing to it and loses nothing.
    EXPECT_EQ(read_file(dir / "out.dat"), facetor::convert_text(r.contents)) << r.name;
    // Standard output may hold the data: the warning stays on standard error.
    run = run_facetor({"-", "-"}, dir.path, r.contents);
    EXPECT_EQ(run.exit_status, 0) << r.name;
    // The warning names standard input by the "-" that was typed.
    EXPECT_EQ(run.err, r.warned ? "STL file - holds no triangles.\n" : "") << r.name;
  }
  // Once per file in a batch, in the order of the names, before the file's counts.
  process_result run =
      run_facetor({"--each", "--stats", "-j2", "README.md", "solid only.stl", "tri.obj"}, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  // The counts line of a file with nothing in it. "solids: 0" is nine characters long, so
  // substr(9) below gives the rest of the line to put after "solids: 1" for the file that has a
  // solid.
  const std::string counts =
      "solids: 0, triangles written: 0, vertex groups dropped: 0 short (fewer than three "
      "vertices), 0 long (more than three, extra vertices ignored), 0 cut off (by a solid or "
      "end-solid line or the end of the input)\n";
  // The comparison ends where the batch's total begins; the total is not checked here.
  EXPECT_EQ(run.err.substr(0, run.err.find("total: ")),
            "STL file README.md holds no triangles.\nREADME.md: " + counts +
                "solid only.stl: solids: 1" + counts.substr(9) +
                "STL file tri.obj holds no triangles.\ntri.obj: " + counts);
}

TEST(Facetor, PipesAndFilesAreReadAlike) {
  // A pipe has no size: binary input is told by a NUL in its first 84 bytes, and its length
  // must fit whole records.
  const std::string binary = read_file(fixtures + "/cube_openscad_binary.stl");
  const std::string binary_dat = read_file(fixtures + "/cube_openscad_binary.dat");
  struct row {
    const char* why;
    std::string stl;
    std::string dat;  // expected output; "<missing>" when the run fails
  };
  // A binary file is an 80-byte header, a 4-byte facet count and 50 bytes per facet, so one byte
  // less or more breaks the layout. A count of 0 with nothing after it is whole and converts to an
  // empty output. The byte order mark must be skipped for the first line to be seen as a solid
  // line: its name brick_4 gives colour 4 in place of 11.
  const row rows[] = {
      {"binary", binary, binary_dat},
      {"binary, a partial record", binary.substr(0, binary.size() - 1), "<missing>"},
      {"binary, a byte too many", binary + " ", "<missing>"},
      {"binary header alone, count 0", binary.substr(0, 80) + std::string(4, '\0'), ""},
      {"text", triangle_stl, triangle_dat},
      {"text after a byte order mark", "\xEF\xBB\xBFsolid brick_4\n" + triangle_stl,
       "\n0 solid brick_4\n\n3 4 1 2 3 4 5 6 7 8 9\n"},
  };
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir / "in.stl", r.stl);
    bool fails = r.dat == "<missing>";
    for (const char* input : {"in.stl", "-"}) {
      // The contents are sent down the pipe when the input is "-". The run that reads in.stl gets
      // an empty standard input, so it cannot take its data from there unnoticed.
      process_result run = run_facetor({input, "out.dat"}, dir.path, input[0] == '-' ? r.stl : "");
      EXPECT_EQ(run.exit_status, fails ? 1 : 0) << r.why << ", " << input;
      EXPECT_EQ(run.out, fails ? "Cannot read STL file " + std::string(input) + ".\n" : "")
          << r.why << ", " << input;
      // The failing rows count on read_file giving "<missing>" for a file that does not exist, so
      // one comparison covers both the contents and the absence of an output.
      EXPECT_EQ(read_file(dir / "out.dat"), r.dat) << r.why << ", " << input;
      // Without this the second input could pass on the output of the first. After a failed run
      // there is nothing to remove, which is no error for this call.
      std::filesystem::remove(dir / "out.dat");
    }
  }
}

TEST(Facetor, RefusesToConvertAFileIntoItself) {
  temp_dir dir;
  write_file(dir / "in.stl", triangle_stl);
  // The same file under its own name, another spelling and a second directory entry. Comparing the
  // names as text would catch the first alone; the file's identity has to be compared.
  std::vector<std::string> outputs = {"in.stl", "./in.stl", "hard.stl"};
  std::filesystem::create_hard_link(native_path(dir / "in.stl"), native_path(dir / "hard.stl"));
  // Creating a symbolic link takes a privilege on Windows that tests rarely have.
  std::error_code no_link;
  // With the error_code argument a refusal is reported there instead of thrown, and the test goes
  // on with the other outputs.
  std::filesystem::create_symlink("in.stl", native_path(dir / "link.stl"), no_link);
  if (no_link)
    std::cout << "[  NOTE    ] no symbolic link to test: " << no_link.message() << "\n";
  else
    outputs.push_back("link.stl");
  for (const std::string& output : outputs) {
    process_result run = run_facetor({"in.stl", output}, dir.path);
    EXPECT_EQ(run.exit_status, 1) << output;
    EXPECT_EQ(run.out, "Cannot convert STL file in.stl into itself.\n") << output;
    // The input must be whole after each refusal, since the next round converts it again.
    EXPECT_EQ(read_file(dir / "in.stl"), triangle_stl) << output;
  }
}

TEST(Facetor, AcceptsLongFileNames) {
  temp_dir dir;
  std::string folder = dir.path;
  // Four folder names of 200 characters and a file name of 254, with their slashes, add 1059
  // characters to the temporary folder's path. Each single name stays within the usual limit of
  // 255, so just the length of the whole path is put to the test. The folders are made one by one
  // because create_directory does not make missing parents.
  for (int i = 0; i < 4; ++i) {
    folder += "/" + std::string(200, char('a' + i));
    std::filesystem::create_directory(folder);
  }
  std::string input = folder + "/" + std::string(250, 'i') + ".stl";
  std::string output = folder + "/" + std::string(250, 'o') + ".dat";
  write_file(input, triangle_stl);
  process_result run = run_facetor({input, output});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(output), triangle_dat);

  run = run_facetor({folder + "/missing.stl"});
  // The long name must appear in full in the message, not cut to a fixed length.
  EXPECT_EQ(run.out, "Cannot open STL file " + folder + "/missing.stl for reading.\n");
}

TEST(Facetor, NamesInAnyLanguageInAndOut) {
  temp_dir dir;
  // Each name mixes Cyrillic and Chinese characters around a space, so it must also arrive as one
  // argument.
  const std::string input = "кубик 立方体.stl", output = "выход 出力.dat";
  write_file(dir / input, triangle_stl);
  process_result run = run_facetor({input, output}, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(dir / output), triangle_dat);

  // Folders too, and the messages show a name as it was given.
  std::filesystem::create_directory(native_path(dir / "папка 文件夹"));
  run = run_facetor({dir / input, dir / "папка 文件夹/出力.dat"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(dir / "папка 文件夹/出力.dat"), triangle_dat);
  run = run_facetor({"нет 无.stl", output}, dir.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "Cannot open STL file нет 无.stl for reading.\n");
  run = run_facetor({input, "нет/无.dat"}, dir.path);
  EXPECT_EQ(run.out, "Cannot open DAT file нет/无.dat for writing.\n");
}

// The program reads and writes bytes: a 0x1A byte ends no input, a CR LF stays what the
// converter makes of it and a LF is written as LF alone, whatever the platform's text mode.
TEST(Facetor, BytesPassUnchanged) {
  temp_dir dir;
  // Floats whose bytes hold 0x1A, CR and LF: 9.625 is 0x411A0000, stored 00 00 1A 41.
  std::string binary = "binary \x1a header";
  // Pads the header to its fixed 80 bytes, so that the facet count starts at the right place.
  binary.resize(80, ' ');
  // The length is given because the literal holds NUL bytes: without it the string would end after
  // the first byte. The count is stored with its lowest byte first.
  binary += std::string("\x01\0\0\0", 4);  // one facet
  binary += std::string(12, '\0');         // its normal
  // Nine coordinates, three for each vertex, written lowest byte first whatever the machine's own
  // order. 0x41200A0D becomes 0D 0A 20 41, a CR LF pair that a text mode would change, and
  // 0x1A1A1A1A is four 0x1A bytes in a row.
  for (std::uint32_t bits : {0x411A0000u, 0x41200A0Du, 0x1A1A1A1Au, 0x0D0A0D0Au, 0x3F800000u,
                             0xC11A0D0Au, 0x0A0D1A00u, 0x40000000u, 0x411A0000u})
    for (int shift = 0; shift < 32; shift += 8) binary.push_back(char(bits >> shift & 0xFF));
  // The two bytes complete the 50-byte record: 12 for the normal, 36 for the vertices and 2 here,
  // 134 bytes in all with header and count.
  binary += std::string(2, '\0');  // the attribute word
  const std::string binary_dat = facetor::convert_text(binary);
  // The expected text is computed, so its start is checked by hand: a triangle whose first
  // coordinate is 9.625. Without this, a conversion to nothing would agree with itself in the
  // comparisons below.
  ASSERT_EQ(binary_dat.substr(0, 10), "3 11 9.625");
  // CR LF line ends, and a 0x1A byte on a line between two triangles.
  const std::string crlf_stl =
      "solid a\r\nvertex 1 2 3\r\nvertex 4 5 6\r\nvertex 7 8 9\r\nendloop\x1a\r\n"
      "vertex 9 8 7\r\nvertex 6 5 4\r\nvertex 3 2 1\r\nendsolid\r\n";
  // Both triangles are expected, the second closed by endsolid instead of endloop. A reader that
  // took 0x1A for the end of the input would lose the second one.
  const std::string crlf_dat = "\n0 solid a\n\n3 11 1 2 3 4 5 6 7 8 9\n3 11 9 8 7 6 5 4 3 2 1\n";
  ASSERT_EQ(facetor::convert_text(crlf_stl), crlf_dat);
  write_file(dir / "binary.stl", binary);
  write_file(dir / "crlf.stl", crlf_stl);

  // The first element is spelled std::pair to fix the type of the list, which lets the second be
  // written in plain braces.
  for (const auto& [stl, dat] : {std::pair{"binary.stl", binary_dat}, {"crlf.stl", crlf_dat}}) {
    SCOPED_TRACE(stl);
    // File to file, file to standard output, and standard input redirected from the file.
    EXPECT_EQ(run_facetor({stl, "out.dat"}, dir.path).exit_status, 0);
    EXPECT_EQ(read_file(dir / "out.dat"), dat);
    EXPECT_EQ(run_facetor({stl, "-"}, dir.path).out, dat);
    // Here standard input is the file itself, not a pipe filled by the test.
    run_setup redirected;
    redirected.cwd = dir.path;
    redirected.input_file = stl;
    EXPECT_EQ(run_facetor({"-", "-"}, redirected).out, dat);
  }
  // Through a pipe, which is read as ASCII.
  EXPECT_EQ(run_facetor({"-", "-"}, dir.path, crlf_stl).out, crlf_dat);
  // Messages end in LF alone too.
  EXPECT_EQ(run_facetor({"missing.stl"}, dir.path).out,
            "Cannot open STL file missing.stl for reading.\n");
}

}  // namespace
