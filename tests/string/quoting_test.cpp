/*
 * Checks two in-place string edits, clean_quotes and double_quote_if_has_spaces, against tables of
 * texts before and after. Each test lets the function change a copy of a row's text, so the
 * original is still there for the failure message.
 */
#include <gtest/gtest.h>

#include <string>

#include "facetor/string.hpp"

using namespace facetor;

namespace {

struct edit_row {
  std::string before, after;
};

TEST(CleanQuotes, TakesOffTheFirstQuoteAndAMatchingLastOne) {
  // A lone quote counts as the first one and leaves nothing to match it, so the result is empty.
  const edit_row rows[] = {
      {"\"abc\"", "abc"},
      {"'abc'", "abc"},
      {"\"abc", "abc"},
      {"'abc\"", "abc\""},  // a closing quote of the other kind stays
      {"\"a\"b\"", "a\"b"},
      {"\"\"", ""},
      {"\"", ""},
      {"'", ""},
      {"''x''", "'x'"},  // one pair only
      {"abc\"", "abc\""},
      {" \"abc\"", " \"abc\""},
      {"", ""},
      {"`abc`", "`abc`"},
  };
  for (const edit_row& r : rows) {
    std::string s = r.before;
    clean_quotes(s);
    EXPECT_EQ(s, r.after) << r.before;
  }
}

TEST(DoubleQuoteIfHasSpaces, EnclosesTextsWithABlankOrATab) {
  const edit_row rows[] = {
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {" ", "\" \""},
      {"ab", "ab"},
      {"", ""},
      {"\"a b\"", "\"\"a b\"\""},  // quotes already there are not looked at
      {"a\nb\rc\fd\ve", "a\nb\rc\fd\ve"},
  };
  for (const edit_row& r : rows) {
    std::string s = r.before;
    double_quote_if_has_spaces(s);
    EXPECT_EQ(s, r.after) << r.before;
  }
}

}  // namespace
