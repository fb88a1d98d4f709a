/*
 * Pins down how lines and words are read: where clean_line cuts and strips, where in_string finds
 * a word, and which spellings is_a_number and is_an_integer accept. Each test walks a local table
 * of string views. The expectations are non-fatal, so one run reports every failing row.
 */
#include <gtest/gtest.h>

#include <string>

#include "facetor/string.hpp"

using namespace facetor;

namespace {

using namespace std::string_view_literals;

TEST(CleanLine, CutsAtLineEndAndStripsBlanksAndTabs) {
  struct row {
    std::string_view before, after;
  };
  // The sv suffix keeps the full length of a literal holding a NUL; without it "ab\0cd" would
  // become a view of two characters and no longer test the cut.
  const row rows[] = {
      {"  \t abc \t \r\n", "abc"}, {"", ""},      {"\n", ""},         {"   ", ""},
      {"abc\rdef", "abc"},         {"\rabc", ""}, {"abc\n\r", "abc"}, {"a \t b", "a \t b"},
      {"\fabc\v", "\fabc\v"},  // form feed and vertical tab are ordinary characters
      {"ab\0cd"sv, "ab"},      // a NUL ends the line like a line feed
      {" x \0 y"sv, "x"},
  };
  for (const row& r : rows)
    EXPECT_EQ(clean_line(r.before), r.after) << "line: \"" << r.before << '"';
}

TEST(InString, FindsFirstOccurrenceIgnoringCaseOfAToZOnly) {
  struct row {
    std::string_view text, word;
    std::ptrdiff_t position;
  };
  // No match gives -1, but an empty word is found at 0, even in an empty text. 0xC9 and 0xE9
  // differ by the case bit and still must not match.
  const row rows[] = {
      {"abcABC", "cab", 2}, {"xHeLiX", "helix", 1}, {"aaa", "aa", 0},
      {"ab", "abc", -1},    {"abc", "", 0},         {"", "", 0},
      {"", "a", -1},        {"spring", "RING", 2},  {"\xC9t\xC9", "\xE9", -1},
      {"a@b", "A`B", -1},  // '@' and '`' differ by the case bit but are no letters
      {"abab", "bab", 1},
  };
  for (const row& r : rows)
    EXPECT_EQ(in_string(r.text, r.word), r.position) << r.text << " / " << r.word;
}

TEST(TokenTests, NumberAndIntegerGrammar) {
  struct row {
    std::string_view s;
    bool number, integer;
  };
  // An integer is an optional sign and digits; a number may add a point with a digit on at least
  // one side, and an exponent after e or d in either case.
  const row rows[] = {
      {"", false, false},
      {"+", false, false},
      {"-", false, false},
      {".", false, false},
      {"+.", false, false},
      {"007", true, true},
      {"-5", true, true},
      {"+5", true, true},
      {"+-5", false, false},
      {" 5", false, false},
      {"5 ", false, false},
      {"5.", true, false},
      {".5", true, false},
      {"-.5", true, false},
      {"1.5", true, false},
      {"1e5", true, false},
      {"1E+05", true, false},
      {"5.e1", true, false},
      {".5e1", true, false},
      {"1.5d3", true, false},
      {"2D-1", true, false},
      {"1e", false, false},
      {"1e+", false, false},
      {"1.5e+", false, false},
      {"e5", false, false},
      {".e5", false, false},
      {"1e5.5", false, false},
      {"1.2.3", false, false},
      {"1,5", false, false},
      {"1ee5", false, false},
      {"1e+-5", false, false},
      {"0x1A", false, false},
      {"inf", false, false},
      {"nan", false, false},
      {"1f", false, false},
      {"5\n", false, false},
      {"12345678901234567890123456789", true, true},  // no length limit
      {"1\0"sv, false, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(is_a_number(r.s), r.number) << '"' << r.s << '"';
    EXPECT_EQ(is_an_integer(r.s), r.integer) << '"' << r.s << '"';
  }
}

}  // namespace
