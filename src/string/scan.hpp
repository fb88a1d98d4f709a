// Character classes and number scanners shared by the text module's topic files, so that
// "what is a number" has one definition. Private to the module.
#pragma once

#include <cstddef>
#include <string_view>

namespace facetor {

namespace scan {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_sign(char c) { return c == '+' || c == '-'; }
constexpr bool is_exponent_marker(char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }
// Folds A-Z only, as tolower does in the "C" locale.
constexpr char fold_case(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
// White space that atoi and atof skip in the "C" locale.
constexpr bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next run of characters that `is_separator` rejects, from `pos` on, with `pos` moved past
// it; empty when only separators are left.
template <typename IsSeparator>
std::string_view next_token(std::string_view s, std::size_t& pos, IsSeparator is_separator) {
  while (pos < s.size() && is_separator(s[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < s.size() && !is_separator(s[pos])) ++pos;
  return s.substr(start, pos - start);
}

// Length of the longest prefix of `s` that is a number token; 0 when none is.
std::size_t number_prefix(std::string_view s);
// Length of the longest prefix of `s` that is an integer token; 0 when none is.
std::size_t integer_prefix(std::string_view s);

// The double that a number token stands for, correctly rounded; d/D exponents read as e;
// beyond the double range +/-infinity, below it 0 or the nearest subnormal.
double number_value(std::string_view number_token);
// A number token at the start of a text and its value.
struct number_read {
  std::size_t length = 0;  // 0 when the text does not start with a number token
  double value = 0;        // as number_value gives it
};
// The longest number token at the start of `s` and its value, in one pass over the digits.
number_read read_number(std::string_view s);
// The int that an integer token stands for, clamped to the int range.
int integer_value(std::string_view integer_token);

}  // namespace scan

}  // namespace facetor
