// Line cleaning, keyword search and the number and integer token grammar.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "string.hpp"
#include "string/scan.hpp"

namespace {

// True when `s` is one or more digits and nothing else.
bool rest_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!scan::is_digit(c)) return false;
  return true;
}

// True when `s` is an optional sign followed by what rest_digits accepts.
bool rest_pmdigits(std::string_view s) {
  if (!s.empty() && scan::is_sign(s.front())) s.remove_prefix(1);
  return rest_digits(s);
}

std::size_t digits_prefix(std::string_view s, std::size_t from) {
  std::size_t i = from;
  while (i < s.size() && scan::is_digit(s[i])) ++i;
  return i - from;
}

// Decimal magnitude of a nonzero mantissa: the count of its integer digits from the first
// nonzero one ("12.5" gives 2), or minus the count of zeros after the point ("0.0123" gives -1).
long long mantissa_magnitude(std::string_view mantissa) {
  std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return 0;
  if (first < point) return static_cast<long long>(point - first);
  return -static_cast<long long>(first - point - 1);
}

// What std::from_chars leaves unset: a value outside the double range. Decides between
// overflow and underflow from the token's decimal magnitude, as strtod does.
double out_of_range_value(std::string_view token, bool negative) {
  std::size_t marker = 0;
  while (marker < token.size() && !scan::is_exponent_marker(token[marker])) ++marker;
  long long exponent = 0;
  if (marker < token.size()) {
    std::string_view digits = token.substr(marker + 1);
    bool exponent_negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && scan::is_sign(digits.front())) digits.remove_prefix(1);
    for (char c : digits) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > 1'000'000'000) break;  // far beyond any double; stop before overflowing
    }
    if (exponent_negative) exponent = -exponent;
  }
  bool overflow = mantissa_magnitude(token.substr(0, marker)) + exponent > 0;
  double magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace

namespace scan {

std::size_t number_prefix(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && is_sign(s[i])) ++i;
  std::size_t integer_digits = digits_prefix(s, i);
  i += integer_digits;
  std::size_t fraction_digits = 0;
  if (i < s.size() && s[i] == '.') {
    fraction_digits = digits_prefix(s, i + 1);
    if (integer_digits == 0 && fraction_digits == 0) return 0;  // a point alone is no mantissa
    i += 1 + fraction_digits;
  } else if (integer_digits == 0) {
    return 0;
  }
  if (i < s.size() && is_exponent_marker(s[i])) {
    std::size_t j = i + 1;
    if (j < s.size() && is_sign(s[j])) ++j;
    std::size_t exponent_digits = digits_prefix(s, j);
    if (exponent_digits > 0) i = j + exponent_digits;
  }
  return i;
}

std::size_t integer_prefix(std::string_view s) {
  std::size_t i = !s.empty() && is_sign(s[0]) ? 1 : 0;
  std::size_t digits = digits_prefix(s, i);
  return digits == 0 ? 0 : i + digits;
}

double number_value(std::string_view token) {
  bool negative = !token.empty() && token.front() == '-';
  if (!token.empty() && is_sign(token.front())) token.remove_prefix(1);  // from_chars takes no '+'

  // from_chars reads only e/E exponents; a d/D marker is copied out and rewritten.
  std::string rewritten;
  std::size_t marker = token.find_first_of("dD");
  if (marker != std::string_view::npos) {
    rewritten.assign(token);
    rewritten[marker] = 'e';
    token = rewritten;
  }
  double value = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) return out_of_range_value(token, negative);
  return negative ? -value : value;
}

int integer_value(std::string_view token) {
  bool negative = !token.empty() && token.front() == '-';
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  int value = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range)
    return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  return value;
}

}  // namespace scan

std::string_view clean_line(std::string_view line) {
  std::size_t end = line.find_first_of(std::string_view("\0\n\r", 3));
  if (end != std::string_view::npos) line = line.substr(0, end);
  while (!line.empty() && scan::is_blank_or_tab(line.back())) line.remove_suffix(1);
  while (!line.empty() && scan::is_blank_or_tab(line.front())) line.remove_prefix(1);
  return line;
}

std::ptrdiff_t in_string(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return -1;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && scan::fold_case(text[i + k]) == scan::fold_case(word[k])) ++k;
    if (k == word.size()) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

bool is_a_number(std::string_view s) { return !s.empty() && scan::number_prefix(s) == s.size(); }

bool is_an_integer(std::string_view s) { return rest_pmdigits(s); }
