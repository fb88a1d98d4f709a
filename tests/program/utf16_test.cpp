// Names between UTF-16 and UTF-8, as Windows hands them over and takes them back.
#include "program/utf16.hpp"

#include <gtest/gtest.h>

using namespace facetor;

namespace {

// Checks the two conversions between UTF-16 and UTF-8 with tables of fixed rows. Well-formed names
// and lone surrogates must survive the trip both ways, while bytes that encode nothing turn into
// U+FFFD.
TEST(Utf16, EveryNameComesBackUnchanged) {
  struct row {
    std::u16string wide;
    std::string utf8;
    const char* why;
  };
  const row rows[] = {
      {u"", "", "empty"},
      {u"cube.stl", "cube.stl", "ASCII"},
      {u"\u043a\u0443\u0431.stl", "\xD0\xBA\xD1\x83\xD0\xB1.stl", "Cyrillic, two bytes each"},
      {u"\u7acb\u65b9\u4f53.stl", "\xE7\xAB\x8B\xE6\x96\xB9\xE4\xBD\x93.stl", "CJK, three bytes"},
      {u"\u00e9\u07ff\u0800\uffff", "\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", "length limits"},
      {u"\U0001F9F1", "\xF0\x9F\xA7\xB1", "a surrogate pair, four bytes"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF", "the last character"},
      {std::u16string(1, u'\xD800') + u"x", "\xED\xA0\x80x", "a lone high surrogate"},
      {std::u16string(1, u'\xDC00'), "\xED\xB0\x80", "a lone low surrogate"},
      {std::u16string{u'\xDC00', u'\xD800'}, "\xED\xB0\x80\xED\xA0\x80", "a pair the wrong way"},
      {std::u16string(1, u'\0') + u"a", std::string("\0a", 2), "a NUL"},
  };
  for (const row& r : rows) {
    // A lone surrogate is expected as the three bytes its number would take, so 0xD800 becomes ED
    // A0 80 and is not lost as U+FFFD.
    EXPECT_EQ(utf16_to_utf8(r.wide), r.utf8) << r.why;
    EXPECT_EQ(utf8_to_utf16(r.utf8), r.wide) << r.why;
  }
}

TEST(Utf16, BytesOfNoCharacterBecomeReplacementCharacters) {
  struct row {
    std::string utf8;
    std::u16string wide;
    const char* why;
  };
  // The rows fix how many U+FFFD a bad sequence gives. F4 90 80 80 collapses into one, but after
  // F5, which starts no character, each byte counts alone and gives four.
  const row rows[] = {
      {"a\x80z", u"a\uFFFDz", "a continuation byte alone"},
      {"\xC0\xAF", u"\uFFFD\uFFFD", "an overlong '/' is no slash"},
      {"\xE0\x80\xAF", u"\uFFFD", "an overlong three-byte form"},
      {"\xF0\x8F\xBF\xBF", u"\uFFFD", "an overlong four-byte form"},
      {"\xF4\x90\x80\x80", u"\uFFFD", "past U+10FFFF"},
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "a lead byte no character uses"},
      {"\xD0", u"\uFFFD", "cut off at the end"},
      {"\xE7\xAB.", u"\uFFFD.", "cut off before an ASCII byte"},
      {"\xFF", u"\uFFFD", "0xFF"},
  };
  // Checked in one direction only, since U+FFFD does not lead back to the bytes it replaced.
  for (const row& r : rows) EXPECT_EQ(utf8_to_utf16(r.utf8), r.wide) << r.why;
}

}  // namespace
