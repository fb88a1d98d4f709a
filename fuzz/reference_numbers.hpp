// Reference number reading for the fuzz targets, written apart from the text module's scanners
// so that the two can disagree: the token grammar as a table-driven automaton, the values as
// the C library converts them.
#pragma once

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/compat.hpp"

namespace ref {

// The number token grammar: [sign] (digits | digits "." [digits] | "." digits)
// [exponent marker [sign] digits], the markers being e, E, d and D.
class number_automaton {
 public:
  // Length of the longest prefix of `s` that is a number token; 0 when none is.
  static std::size_t longest_prefix(std::string_view s) {
    int state = start;
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      state = next[state][char_class(s[i])];
      if (state == dead) break;
      if (accepting(state)) accepted = i + 1;
    }
    return accepted;
  }

  static bool whole(std::string_view s) { return !s.empty() && longest_prefix(s) == s.size(); }

 private:
  enum state : int {
    start,
    sign,
    integer_digits,   // accepting: "12"
    point_after,      // accepting: "12."
    point_alone,      // "." or "+.": a digit must follow
    fraction_digits,  // accepting: "1.5", ".5"
    marker,           // "1e"
    exponent_sign,    // "1e-"
    exponent_digits,  // accepting: "1e-5"
    dead
  };
  enum klass : int { digit, sign_char, point, exponent_marker, other };

  static constexpr int char_class(char c) {
    if (c >= '0' && c <= '9') return digit;
    if (c == '+' || c == '-') return sign_char;
    if (c == '.') return point;
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') return exponent_marker;
    return other;
  }
  static constexpr bool accepting(int s) {
    return s == integer_digits || s == point_after || s == fraction_digits || s == exponent_digits;
  }
  // Columns: digit, sign, point, exponent marker, any other character.
  static constexpr int next[9][5] = {
      /* start           */ {integer_digits, sign, point_alone, dead, dead},
      /* sign            */ {integer_digits, dead, point_alone, dead, dead},
      /* integer_digits  */ {integer_digits, dead, point_after, marker, dead},
      /* point_after     */ {fraction_digits, dead, dead, marker, dead},
      /* point_alone     */ {fraction_digits, dead, dead, dead, dead},
      /* fraction_digits */ {fraction_digits, dead, dead, marker, dead},
      /* marker          */ {exponent_digits, exponent_sign, dead, dead, dead},
      /* exponent_sign   */ {exponent_digits, dead, dead, dead, dead},
      /* exponent_digits */ {exponent_digits, dead, dead, dead, dead},
  };
};

inline bool is_number_token(std::string_view s) { return number_automaton::whole(s); }

// [sign] digits, nothing else.
inline bool is_integer_token(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// What strtod gives for a number token, its d or D marker read as e. The process runs in the
// "C" locale, as every program does until it calls setlocale.
inline double double_value(std::string_view number_token) {
  std::string copy(number_token);
  for (char& c : copy)
    if (c == 'd' || c == 'D') c = 'e';
  return std::strtod(copy.c_str(), nullptr);
}

// The value of an integer token, clamped to the int range.
inline int int_value(std::string_view integer_token) {
  std::string copy(integer_token);
  long long v = std::strtoll(copy.c_str(), nullptr, 10);  // itself clamps to long long
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Doubles compared bit for bit, so that -0 differs from 0.
inline bool same(double a, double b) {
  return facetor::compat::bit_cast<std::uint64_t>(a) == facetor::compat::bit_cast<std::uint64_t>(b);
}
inline bool same(int a, int b) { return a == b; }

}  // namespace ref
