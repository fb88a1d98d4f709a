#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facetor/string.hpp"

using namespace facetor;

namespace {

TEST(WildMatch, StarsQuestionMarksAndCase) {
  struct row {
    std::string_view pattern, text;
    bool match;
  };
  const row rows[] = {
      {"*", "", true},
      {"*", "anything", true},
      {"*.dat", "OUT.DAT", true},
      {"*.dat", "out.dat.bak", false},
      {"a?c", "ABC", true},
      {"a?c", "ac", false},
      {"?", "", false},
      {"?", "?", true},
      {"*a", "bba", true},
      {"*x*", "x", true},  // a star may take nothing when text is left after it
      {"a*b", "a", false},
      {"a*", "a", true},
      {"a**", "a", false},  // a star that is not last needs text left
      {"**", "", false},
      {"**", "x", true},
      {"*?", "x", true},
      {"*?*", "x", true},
      {"?*?*", "x", false},  // the inner star finds no text left
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"*", "*", true},
      {"a*c", "a*c", true},
      {"\xC9", "\xE9", false},  // only A-Z fold
      {"@", "`", false},
      {"[a]", "a", false},  // no character classes, no escapes
  };
  for (const row& r : rows)
    EXPECT_EQ(string_wild_match_ignore_case(r.pattern, r.text), r.match)
        << '"' << r.pattern << "\" vs \"" << r.text << '"';
}

// The recursive definition, followed literally: exponential, but fine for short texts.
bool reference_match(std::string_view p, std::string_view t) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (p.empty()) return t.empty();
  if (p[0] == '*') {
    if (p.size() == 1) return true;
    if (t.empty()) return false;
    for (std::size_t k = 0; k < t.size(); ++k)
      if (reference_match(p.substr(1), t.substr(k))) return true;
    return false;
  }
  if (t.empty()) return false;
  if (p[0] != '?' && fold(p[0]) != fold(t[0])) return false;
  return reference_match(p.substr(1), t.substr(1));
}

// Every string over `alphabet` of up to `max_length` characters.
std::vector<std::string> all_strings(std::string_view alphabet, std::size_t max_length) {
  std::vector<std::string> out = {""};
  for (std::size_t from = 0; from < out.size(); ++from)
    if (out[from].size() < max_length)
      for (char c : alphabet) out.push_back(out[from] + c);
  return out;
}

TEST(WildMatch, AgreesWithTheRecursiveDefinitionOnEveryShortCase) {
  const std::vector<std::string> patterns = all_strings("*?aB", 5);
  const std::vector<std::string> texts = all_strings("abA", 5);
  for (const std::string& p : patterns)
    for (const std::string& t : texts)
      ASSERT_EQ(string_wild_match_ignore_case(p, t), reference_match(p, t))
          << '"' << p << "\" vs \"" << t << '"';
}

// Seven inner stars over 10,000 characters: about 10^24 steps for the plain recursion.
TEST(WildMatch, ManyStarsOverALongText) {
  const std::string text(10'000, 'a');
  EXPECT_FALSE(string_wild_match_ignore_case("*a*a*a*a*a*a*a*b", text));
  EXPECT_TRUE(string_wild_match_ignore_case("*a*a*a*a*a*a*a*a", text));
  EXPECT_TRUE(string_wild_match_ignore_case("*A*?*a*a*A*a*a*", text));
}

}  // namespace
