// --each through the built program: outputs, failures among the names, order of messages,
// refusals before anything starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program/process.hpp"

namespace {

// Each test builds its own temporary folder, fills it with copies of fixture meshes or generated
// input, runs the program there and compares exit status, both output streams and the files left
// behind. Input names are relative to that folder, so the expected messages can quote them exactly
// as they were passed. Converted files are checked against stored .dat fixtures or against the
// result of a single run. Exit status 0 stands for full success, 1 for a run in which some inputs
// failed, and 2 for a command refused before converting.
const std::string fixtures = FACETOR_FIXTURES;

std::string fixture(const char* name) { return read_file(fixtures + "/" + name); }

// Every file under `dir`, with its path from there, sorted.
std::vector<std::string> files_under(const temp_dir& dir) {
  std::vector<std::string> names;
  // Folders are walked but not listed, so an empty folder leaves no trace in the result.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path))
    if (entry.is_regular_file())
      names.push_back(std::filesystem::relative(entry.path(), dir.path).string());
  // Directory iteration has no specified order; without sorting, comparing two listings could fail
  // on equal contents.
  std::sort(names.begin(), names.end());
  return names;
}

// A large ASCII file of `facets` facets, all alike.
std::string many_facets(int facets) {
  // One solid line and one end line enclose all facets, so the statistics count a single solid
  // however many facets there are.
  std::string stl = "solid big\n";
  for (int i = 0; i < facets; ++i)
    stl +=
        "facet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 10\n"
        "endloop\nendfacet\n";
  return stl + "endsolid big\n";
}

TEST(Each, WritesNameDatBesideEachInputOrIntoTheFolder) {
  temp_dir dir;
  write_file(dir / "a.stl", fixture("cube_admesh.stl"));
  write_file(dir / "B.STL", fixture("cube_openscad_binary.stl"));
  write_file(dir / "c.Stl", fixture("parts.stl"));
  write_file(dir / "mesh", fixture("cube_meshio.stl"));
  write_file(dir / "d.stl.txt", fixture("cube_assimp.stl"));
  std::filesystem::create_directory(dir / "sub");
  write_file(dir / "sub/e.stl", fixture("cube_openscad.stl"));
  const std::vector<std::string> names = {"a.stl", "B.STL",     "c.Stl",
                                          "mesh",  "d.stl.txt", "sub/e.stl"};
  struct output {
    const char* name;
    const char* expected;
  };
  // A final .stl in any mix of cases is replaced by .dat, while any other name has .dat appended:
  // B.STL gives B.dat, but d.stl.txt gives d.stl.txt.dat.
  const output outputs[] = {{"a.dat", "cube_admesh.dat"},
                            {"B.dat", "cube_openscad_binary.dat"},
                            {"c.dat", "parts.dat"},
                            {"mesh.dat", "cube_meshio.dat"},
                            {"d.stl.txt.dat", "cube_assimp.dat"},
                            {"e.dat", "cube_openscad.dat"}};

  std::vector<std::string> args = {"--each"};
  args.insert(args.end(), names.begin(), names.end());
  process_result run = run_facetor(args, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  for (const output& o : outputs) {
    // Without -d the result goes beside its input, so the one from sub/e.stl is looked up in sub.
    const std::string path = std::string(o.name) == "e.dat" ? "sub/e.dat" : o.name;
    EXPECT_EQ(read_file(dir / path), fixture(o.expected)) << path;
  }

  // Into a folder, options among the names, one job at a time.
  std::filesystem::create_directory(dir / "out");
  // The first three names are spread between the options and the rest follow -j1, so the names
  // must be collected from anywhere on the command line.
  args = {names[0], "-d", "out", names[1], "--each", names[2], "-j1"};
  args.insert(args.end(), names.begin() + 3, names.end());
  run = run_facetor(args, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out + run.err, "");
  // With -d the input's own folder is dropped: sub/e.stl becomes out/e.dat, not out/sub/e.dat.
  for (const output& o : outputs)
    EXPECT_EQ(read_file(dir / "out/" + o.name), fixture(o.expected)) << o.name;
}

TEST(Each, WritesTheSamePartsAsSingleRuns) {
  temp_dir dir;
  write_file(dir / "a.stl", fixture("cube_admesh.stl"));
  write_file(dir / "b.stl", fixture("cube_openscad_binary.stl"));
  std::filesystem::create_directory(dir / "out");
  // The results go to out, so the single runs below can write a.dat and b.dat beside the inputs
  // without replacing what they are compared with.
  process_result each = run_facetor(
      {"--each", "--part", "--author", "Ann [ann]", "-d", "out", "-s2.5", "a.stl", "b.stl"},
      dir.path);
  EXPECT_EQ(each.exit_status, 0);
  EXPECT_EQ(each.out + each.err, "");
  for (const char* name : {"a", "b"}) {
    const std::string dat = std::string(name) + ".dat";
    process_result one = run_facetor(
        {"--part", "--author", "Ann [ann]", "-s2.5", std::string(name) + ".stl", dat}, dir.path);
    EXPECT_EQ(one.exit_status, 0);
    const std::string part = read_file(dir / dat);
    // The header holds the bare file name. The comparison below relies on this, since the other
    // copy was written as out/a.dat and must still match byte for byte.
    EXPECT_NE(part.find("\n0 Name: " + dat + "\n"), std::string::npos) << part;
    EXPECT_EQ(read_file(dir / ("out/" + dat)), part) << dat;
  }
}

TEST(Each, AFailureInTheMiddleLeavesTheOthersAndMessagesKeepTheOrderOfTheNames) {
  temp_dir dir;
  // The first file takes longest, so that the others finish before it.
  write_file(dir / "big.stl", many_facets(100000));
  write_file(dir / "a.stl", fixture("cube_admesh.stl"));
  // A binary STL has an 80-byte header and a 4-byte facet count. Here the count is 0, yet one more
  // byte follows.
  write_file(dir / "broken.stl", std::string(84, '\0') + "x");  // binary-looking, no STL
  write_file(dir / "b.stl", fixture("dropped_groups.stl"));
  process_result run = run_facetor(
      {"--each", "--stats", "-j", "4", "big.stl", "a.stl", "missing.stl", "broken.stl", "b.stl"},
      dir.path);
  EXPECT_EQ(run.exit_status, 1);
  // Failures are reported on standard output and statistics on standard error, each in the order
  // of the names, even with four jobs.
  EXPECT_EQ(run.out,
            "Cannot open STL file missing.stl for reading.\n"
            "Cannot read STL file broken.stl.\n");
  const std::string tail =
      "short (fewer than three vertices), 0 long (more than three, extra vertices ignored), 0 "
      "cut off (by a solid or end-solid line or the end of the input)\n";
  // The totals cover converted files only: 1 + 1 + 3 = 5 solids and 100000 + 12 + 3 = 100015
  // triangles.
  EXPECT_EQ(run.err,
            "big.stl: solids: 1, triangles written: 100000, vertex groups dropped: 0 " + tail +
                "a.stl: solids: 1, triangles written: 12, vertex groups dropped: 0 " + tail +
                "b.stl: solids: 3, triangles written: 3, vertex groups dropped: 2 short (fewer "
                "than three vertices), 1 long (more than three, extra vertices ignored), 3 cut "
                "off (by a solid or end-solid line or the end of the input)\n"
                "total: 3 converted, 2 failed; solids: 5, triangles written: 100015, "
                "vertex groups dropped: 2 short (fewer than three vertices), 1 long (more than "
                "three, extra vertices ignored), 3 cut off (by a solid or end-solid line or the "
                "end of the input)\n");
  // Neither failed input leaves an output behind, not even an empty or partial one.
  EXPECT_EQ(files_under(dir), (std::vector<std::string>{"a.dat", "a.stl", "b.dat", "b.stl",
                                                        "big.dat", "big.stl", "broken.stl"}));
  EXPECT_EQ(read_file(dir / "a.dat"), fixture("cube_admesh.dat"));
}

TEST(Each, ClashesAreRefusedBeforeAnythingStarts) {
  struct row {
    std::vector<std::string> args;
    std::string problem;
  };
  // For two inputs with one output, the message spells the output as derived from the later name,
  // hence ./a.dat in the second row.
  const row rows[] = {
      {{"--each", "a.stl", "b.stl", "a.STL"}, "Both a.stl and a.STL would be written to a.dat."},
      {{"--each", "a.stl", "./a.stl"}, "Both a.stl and ./a.stl would be written to ./a.dat."},
      {{"--each", "a.stl", "sub/../a.stl"},
       "Both a.stl and sub/../a.stl would be written to sub/../a.dat."},
      {{"--each", "-d", "sub", "a.stl", "sub/a.stl"},
       "Both a.stl and sub/a.stl would be written to sub/a.dat."},
      {{"--each", "mesh", "mesh.dat"}, "Output mesh.dat of mesh would overwrite input mesh.dat."},
      {{"--each", "b.stl", "-d", "sub", "sub/b.dat"},
       "Output sub/b.dat of b.stl would overwrite input sub/b.dat."},
      // A second name of an input, here a hard link, is that input.
      {{"--each", "a.stl", "c.stl"}, "Output c.dat of c.stl would overwrite input a.stl."},
      {{"--each", "a.stl", "-"}, "Cannot convert standard input with --each."},
      {{"--each", "-d", "nowhere", "a.stl"}, "Cannot find output folder nowhere."},
      {{"--each", "-d", "b.stl", "a.stl"}, "Cannot find output folder b.stl."},
  };
  temp_dir dir;
  std::filesystem::create_directory(dir / "sub");
  for (const char* name : {"a.stl", "a.STL", "b.stl", "mesh", "mesh.dat", "sub/a.stl", "sub/b.dat"})
    write_file(dir / name, fixture("cube_admesh.stl"));
  write_file(dir / "c.stl", fixture("cube_admesh.stl"));
  // Writing c.dat would change the contents of a.stl, although no path names match; comparing
  // names alone cannot find this clash.
  std::filesystem::create_hard_link(dir / "a.stl", dir / "c.dat");
  // Taken after all inputs and the link exist, so any file a refused run adds or removes shows up
  // as a difference.
  const std::vector<std::string> before = files_under(dir);
  for (const row& r : rows) {
    process_result run = run_facetor(r.args, dir.path);
    EXPECT_EQ(run.exit_status, 2) << r.problem;
    EXPECT_EQ(run.out, "") << r.problem;
    EXPECT_EQ(run.err, r.problem + "\n");
    EXPECT_EQ(files_under(dir), before) << r.problem;
    // The listing compares names only and would miss an overwritten file. This one holds STL text,
    // so a conversion into it would show.
    EXPECT_EQ(read_file(dir / "mesh.dat"), fixture("cube_admesh.stl")) << r.problem;
  }
}

TEST(Each, ProgressLinesOnRequestAndNoneWhenQuiet) {
  temp_dir dir;
  const std::string stl = fixture("cube_admesh.stl");
  write_file(dir / "a.stl", stl);
  write_file(dir / "b.stl", stl);
  // Two files under 20000 bytes total less than 0.04 MB, which rounds to 0.0.
  ASSERT_LT(stl.size(), 20000u);  // so that both make 0.0 MB

  process_result each = run_facetor({"--each", "--progress", "a.stl", "b.stl"}, dir.path);
  EXPECT_EQ(each.exit_status, 0);
  EXPECT_EQ(each.out, "");
  // A run this short draws only the last line.
  const std::string done = "2 of 2 files, 0.0 MB of 0.0 MB (100%), ";
  // Only the start and end of the line are compared, because the speed between them varies from
  // run to run.
  EXPECT_EQ(each.err.substr(0, done.size()), done) << each.err;
  EXPECT_EQ(each.err.substr(each.err.size() - 6), " MB/s\n") << each.err;

  process_result one = run_facetor({"--progress", "a.stl", "a.dat"}, dir.path);
  EXPECT_EQ(one.exit_status, 0);
  // The 25 characters are exactly the expected text up to the speed; a single conversion shows no
  // count of files.
  EXPECT_EQ(one.err.substr(0, 25), "0.0 MB of 0.0 MB (100%), ") << one.err;

  // -q silences progress even when both are given. The outputs of the runs above already exist
  // here, and replacing them is no clash because they are not inputs.
  process_result quiet = run_facetor({"--progress", "-q", "--each", "a.stl", "b.stl"}, dir.path);
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

}  // namespace
