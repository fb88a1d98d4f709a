// Names between Windows' UTF-16 and the program's UTF-8.
#include "program/utf16.hpp"

namespace facetor {
namespace {

// Each direction decodes one code point at a time into a char32_t and hands it to the append
// helper of the other encoding. Neither direction reports an error: lone surrogates pass through
// as numbers, and only malformed UTF-8 is replaced.
constexpr bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Surrogates are not refused: 0xD800 takes the three-byte branch and becomes ED A0 80.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // The 20 bits left are split in two: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | c >> 10));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view wide) {
  std::string out;
  // An upper bound: one unit needs at most three bytes, and a surrogate pair four for its two
  // units.
  out.reserve(wide.size() * 3);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (is_high_surrogate(c) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1]))
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    append_utf8(out, c);
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The sequence's length, and the least value it may carry (shorter forms are refused).
    std::size_t length = 1;
    char32_t c = lead, least = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07, least = 0x10000;
    } else if (lead >= 0x80) {
      length = 0;  // a continuation byte or a lead byte no character uses
    }
    std::size_t taken = 1;
    // Stops before the first byte that continues nothing, so that byte is decoded afresh: E2 82 41
    // gives one U+FFFD, then 'A'.
    while (length > 1 && taken < length && i + taken < text.size() &&
           (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80)
      c = c << 6 | (static_cast<unsigned char>(text[i + taken++]) & 0x3F);
    // E0 80 80 is complete but carries 0, below 0x800, so its three bytes become one U+FFFD.
    // Surrogate values are let through, which brings lone ones back.
    if (length == 0 || taken < length || c < least || c > 0x10FFFF) {
      out.push_back(u'\uFFFD');
      i += taken;
      continue;
    }
    append_utf16(out, c);
    i += taken;
  }
  return out;
}

}  // namespace facetor
