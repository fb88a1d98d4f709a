#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "facetor/string.hpp"

using namespace facetor;

namespace {

using namespace std::string_literals;
using lines = std::vector<std::string>;

template <typename Reader>
lines read_all(const std::string& input, Reader reader) {
  std::istringstream in(input);
  lines out;
  std::string line;
  while (reader(in, line)) out.push_back(line);
  return out;
}

struct stream_row {
  std::string input;
  lines from_get_line, from_get_line_cf;
};

TEST(StreamLineReaders, SplitAtLineFeedsAndPassOverCommentLines) {
  const stream_row rows[] = {
      {"abc\n", {"abc"}, {"abc"}},
      {"abc", {"abc"}, {"abc"}},  // a final line without a line feed
      {"", {}, {}},
      {"\n", {""}, {""}},
      {"x\n\n", {"x", ""}, {"x", ""}},  // no extra empty line after the final line feed
      {"a\n\nb", {"a", "", "b"}, {"a", "", "b"}},
      {";c\n", {";c"}, {}},
      {";a\n;b\n", {";a", ";b"}, {}},
      {";a\nok", {";a", "ok"}, {"ok"}},
      {"ab;cd\n", {"ab;cd"}, {"ab"}},
      {" ;x\n", {" ;x"}, {" "}},  // only the first character makes a comment line
      {"a;b;c", {"a;b;c"}, {"a"}},
      {"a\r\n", {"a\r"}, {"a\r"}},  // a carriage return stays
      {" x \t\n", {" x \t"}, {" x \t"}},
      {"a\0b\nc"s, {"a\0b"s, "c"}, {"a\0b"s, "c"}},  // an embedded NUL is kept
      {"a\0;b\n"s, {"a\0;b"s}, {"a\0"s}},            // and is an ordinary byte
  };
  for (const stream_row& r : rows) {
    EXPECT_EQ(read_all(r.input, get_line), r.from_get_line) << '"' << r.input << '"';
    EXPECT_EQ(read_all(r.input, get_line_cf), r.from_get_line_cf) << '"' << r.input << '"';
  }
}

TEST(StreamLineReaders, LongLinesComeWhole) {
  const std::string long_line(100'000, 'x');
  const std::string input = long_line + ";tail\n;" + long_line + "\nok\n";
  EXPECT_EQ(read_all(input, get_line), (lines{long_line + ";tail", ";" + long_line, "ok"}));
  // A piece of a split comment line would have come back as a line of its own.
  EXPECT_EQ(read_all(input, get_line_cf), (lines{long_line, "ok"}));
}

TEST(StreamLineReaders, EndOfStreamLeavesTheLineAlone) {
  std::istringstream in("a\n");
  std::string line = "before";
  ASSERT_TRUE(get_line(in, line));
  EXPECT_EQ(line, "a");
  EXPECT_FALSE(get_line(in, line));
  EXPECT_EQ(line, "a");
  EXPECT_FALSE(get_line_cf(in, line));
  EXPECT_EQ(line, "a");
}

// Delivers "ab" and then fails, as a device does on a read error.
struct failing_buffer : std::streambuf {
  char data[2] = {'a', 'b'};
  bool delivered = false;
  int_type underflow() override {
    if (delivered) throw std::runtime_error("read error");
    delivered = true;
    setg(data, data, data + sizeof data);
    return traits_type::to_int_type(data[0]);
  }
};

TEST(StreamLineReaders, AReadErrorInsideALineEndsReading) {
  failing_buffer buffer;
  std::istream in(&buffer);
  std::string line;
  EXPECT_FALSE(get_line(in, line));
  failing_buffer buffer_cf;
  std::istream in_cf(&buffer_cf);
  EXPECT_FALSE(get_line_cf(in_cf, line));
}

struct memory_line {
  std::string line;
  std::size_t pos;
};

struct memory_row {
  std::string text;
  std::vector<memory_line> found;
  std::string last_line;  // what the buffer holds once the reader answers false
  std::size_t last_pos;
};

TEST(MemGetLineCf, ReadsLinesDropsCarriageReturnsAndPassesOverComments) {
  const std::string untouched = "untouched";
  const memory_row rows[] = {
      {"abc\n\nxy", {{"abc", 4}, {"", 5}, {"xy", 7}}, "xy", 7},
      {"abc\n", {{"abc", 4}}, "abc", 4},
      {"", {}, untouched, 0},
      {"\n", {{"", 1}}, "", 1},
      {"a\r\nb\r\n", {{"a", 3}, {"b", 6}}, "b", 6},
      {"ab\rcd\n", {{"abcd", 6}}, "abcd", 6},
      {"\r\r\n", {{"", 3}}, "", 3},
      {"\r;x\nq", {{"q", 5}}, "q", 5},  // the carriage return goes before the comment test
      {"  ;x\n", {{"  ;x", 5}}, "  ;x", 5},
      {"ab;cd\n", {{"ab;cd", 6}}, "ab;cd", 6},  // no cut at a ';' inside a line
      {";a\n;b\nxy\n", {{"xy", 9}}, "xy", 9},
      {"abc\n; c", {{"abc", 4}}, "; c", 7},
      {"abc\n; c\n", {{"abc", 4}}, "; c", 8},
      {";only", {}, ";only", 5},
      {"a\0b\nc"s, {{"a\0b"s, 4}, {"c", 5}}, "c", 5},
  };
  for (const memory_row& r : rows) {
    std::size_t pos = 0;
    std::string line = untouched;
    std::vector<memory_line> found;
    while (mem_get_line_cf(r.text, pos, line)) found.push_back({line, pos});
    ASSERT_EQ(found.size(), r.found.size()) << '"' << r.text << '"';
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].line, r.found[i].line) << '"' << r.text << "\" line " << i;
      EXPECT_EQ(found[i].pos, r.found[i].pos) << '"' << r.text << "\" line " << i;
    }
    EXPECT_EQ(line, r.last_line) << '"' << r.text << '"';
    EXPECT_EQ(pos, r.last_pos) << '"' << r.text << '"';
    // Once used up, the text stays used up and nothing is touched.
    EXPECT_FALSE(mem_get_line_cf(r.text, pos, line)) << '"' << r.text << '"';
    EXPECT_EQ(line, r.last_line) << '"' << r.text << '"';
    EXPECT_EQ(pos, r.last_pos) << '"' << r.text << '"';
  }
}

TEST(MemGetLineCf, LongLinesComeWhole) {
  const std::string long_line(100'000, 'x');
  const std::string text = ";" + long_line + "\n" + long_line + ";y\r\nok";
  std::size_t pos = 0;
  std::string line;
  ASSERT_TRUE(mem_get_line_cf(text, pos, line));
  EXPECT_EQ(line, long_line + ";y");
  EXPECT_EQ(pos, 2 * long_line.size() + 6);
  ASSERT_TRUE(mem_get_line_cf(text, pos, line));
  EXPECT_EQ(line, "ok");
  EXPECT_FALSE(mem_get_line_cf(text, pos, line));
}

}  // namespace
