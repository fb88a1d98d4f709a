// The web page's conversion against the program itself: the same file and options must give
// the same bytes, messages, --stats lines and exit status.
#include "web/web_convert.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "program/process.hpp"

namespace {

using facetor::web_convert;
using facetor::web_run;

// The program run on `bytes` saved as `name`, as the page names its output; what it printed
// as a web_run would hold it.
web_run run_program(std::vector<std::string> args, const std::string& name,
                    const std::string& bytes) {
  temp_dir dir;
  write_file(dir / name, bytes);
  web_run said;
  said.dat_name = name.substr(0, name.rfind('.')) + ".dat";
  args.insert(args.end(), {"--stats", name, said.dat_name});
  process_result run = run_facetor(args, dir.path);
  said.status = run.exit_status;
  if (run.exit_status == 0) {
    said.dat = read_file(dir / said.dat_name);
    // Standard error holds the --stats lines, after a warning if there is one.
    const std::size_t stats = run.err.find("solids: ");
    said.messages = run.out + run.err.substr(0, stats);
    said.stats = run.err.substr(stats);
  } else {
    // A wrong command line's message is on standard error, the usage after it.
    said.messages = run.out + run.err.substr(0, run.err.find('\n') + 1);
  }
  return said;
}

TEST(WebConvert, GivesWhatTheProgramGives) {
  const std::string fixtures = FACETOR_FIXTURES, examples = FACETOR_EXAMPLES;
  const std::string brick = read_file(examples + "/brick.stl");
  const std::string binary_cube = read_file(fixtures + "/cube_openscad_binary.stl");
  struct row {
    const char* why;
    std::vector<std::string> args;
    std::string name;
    std::string bytes;
  };
  const std::vector<row> rows = {
      {"plain ASCII", {}, "brick.stl", brick},
      {"a part, moved and titled",
       {"--part", "--units=mm", "-u", "--title=Brick 1 x 2"},
       "brick.STL",
       brick},
      {"plain binary", {"--colour=4"}, "cube.stl", binary_cube},
      {"a binary part", {"--part", "--edges=45"}, "cube", binary_cube},
      {"a name with a blank", {}, "my part.stl", brick},
      {"no STL at all: a warning", {}, "notes.stl", "just some text\n"},
      {"a truncated binary file", {}, "broken.stl", std::string(84 + 50 + 7, '\0')},
      {"a value that is no number", {"--scale=abc"}, "a.stl", brick},
      {"a part's option without --part", {"--title=T"}, "a.stl", brick},
  };
  for (const row& r : rows) {
    std::vector<std::string> args = r.args;
    args.push_back(r.name);
    const web_run got = web_convert(args, r.bytes);
    const web_run want = run_program(r.args, r.name, r.bytes);
    EXPECT_EQ(got.status, want.status) << r.why;
    EXPECT_EQ(got.dat, want.dat) << r.why;
    EXPECT_EQ(got.messages, want.messages) << r.why;
    if (got.status == 0) {
      EXPECT_EQ(got.dat_name, want.dat_name) << r.why;
      EXPECT_EQ(got.stats, want.stats) << r.why;
    } else {
      EXPECT_FALSE(got.messages.empty()) << r.why;
    }
  }
}

TEST(WebConvert, TellsItsProgressAndRefusesWhatThePageNeverAsks) {
  std::string text = "solid s\n";
  for (int i = 0; i < 20000; ++i)
    text += "facet normal 0 0 1\nouter loop\nvertex " + std::to_string(i) +
            " 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\n";
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  const std::vector<std::string> args = {"big.stl"};
  const web_run run = web_convert(
      args, text, [&](std::uint64_t read, std::uint64_t size) { heard.emplace_back(read, size); });
  ASSERT_EQ(run.status, 0) << run.messages;
  ASSERT_GT(heard.size(), 2u);
  EXPECT_LE(heard.size(), 110u);  // about a hundred times, not once a block
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].second, text.size());
    if (i > 0) {
      EXPECT_GT(heard[i].first, heard[i - 1].first);
    }
  }
  EXPECT_EQ(heard.back().first, text.size());

  // Two names, or a request that is not a conversion: the page builds neither.
  for (std::vector<std::string> wrong :
       {std::vector<std::string>{"a.stl", "b.dat"}, std::vector<std::string>{"--each", "a.stl"},
        std::vector<std::string>{"--help", "a.stl"}}) {
    const web_run refused = web_convert(wrong, text);
    EXPECT_EQ(refused.status, 2) << wrong[0];
    EXPECT_TRUE(refused.dat.empty()) << wrong[0];
    EXPECT_FALSE(refused.messages.empty()) << wrong[0];
  }
}

}  // namespace
