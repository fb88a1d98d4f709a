// Line cleaning, keyword search and the number and integer token grammar.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "common/compat.hpp"
#include "facetor/string.hpp"
#include "string/scan.hpp"

namespace facetor {

namespace {

// What one walk over the number token grammar found at the start of a text.
struct number_walk {
  std::size_t length = 0;         // of the number token; 0 when there is none
  std::size_t marker = 0;         // position of the exponent marker; `length` when none
  std::uint64_t significand = 0;  // the mantissa's digits, point left out (wraps past 19 digits)
  std::size_t digit_count = 0;    // the mantissa's digits, leading zeros counted
  long long exponent = 0;         // written exponent (capped) less the digits after the point
  bool negative = false;
};

// Adds the digits from s[i] on to `significand`; returns the position after them.
std::size_t take_digits(std::string_view s, std::size_t i, std::uint64_t& significand) {
  for (; i < s.size(); ++i) {
    unsigned digit = static_cast<unsigned char>(s[i]) - unsigned{'0'};
    if (digit > 9) break;
    significand = significand * 10 + digit;
  }
  return i;
}

// The number token grammar: [+|-] then digits, digits "." [digits] or "." digits, then
// optionally e, E, d or D, [+|-], digits. The one definition that every reader uses.
number_walk walk_number(std::string_view s) {
  // Signs come and go at random in coordinates: they are counted, not branched on.
  number_walk walk;
  char first = s.empty() ? '\0' : s[0];
  walk.negative = first == '-';
  std::size_t i = scan::is_sign(first);
  std::size_t integer_end = take_digits(s, i, walk.significand);
  std::size_t integer_digits = integer_end - i;
  std::size_t fraction_digits = 0;
  i = integer_end;
  if (i < s.size() && s[i] == '.') {
    std::size_t fraction_end = take_digits(s, i + 1, walk.significand);
    fraction_digits = fraction_end - (i + 1);
    if (integer_digits == 0 && fraction_digits == 0) return {};  // a point alone is no mantissa
    i = fraction_end;
  } else if (integer_digits == 0) {
    return {};
  }
  walk.digit_count = integer_digits + fraction_digits;
  walk.exponent = -static_cast<long long>(fraction_digits);
  walk.marker = i;
  if (i < s.size() && scan::is_exponent_marker(s[i])) {
    char sign = i + 1 < s.size() ? s[i + 1] : '\0';
    std::size_t j = i + 1 + scan::is_sign(sign);
    long long written = 0;
    std::size_t k = j;
    for (; k < s.size() && scan::is_digit(s[k]); ++k)
      if (written < 1'000'000'000) written = written * 10 + (s[k] - '0');  // far beyond doubles
    if (k > j) {
      i = k;
      walk.exponent += sign == '-' ? -written : written;
    }
  }
  walk.length = i;  // equal to `marker` when no exponent was taken
  return walk;
}

// What std::from_chars leaves unset: a value outside the double range. Decides between
// overflow and underflow from the token's decimal magnitude, as strtod does: the count of the
// mantissa's digits from its first nonzero one, plus the exponent the walk found.
double out_of_range_value(std::string_view token, const number_walk& walk) {
  std::string_view mantissa = token.substr(0, walk.marker);
  std::size_t first = mantissa.find_first_of("123456789");
  long long significant = 0;
  if (first != std::string_view::npos) {
    std::string_view digits = mantissa.substr(first);
    significant = static_cast<long long>(digits.size() - (digits.find('.') != digits.npos));
  }
  bool overflow = significant + walk.exponent > 0;
  double magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  return walk.negative ? -magnitude : magnitude;
}

// Powers of ten that are exact doubles.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The token's value in the common case, without from_chars: when the significand is at most
// 2^53 and the decimal exponent within +/-22, the significand and the power of ten are both
// exact doubles, and one IEEE multiplication or division rounds the result correctly. False
// for any other token.
bool exact_small_value(const number_walk& walk, double& value) {
  // Only where double arithmetic is done in double precision (not in x87 registers).
  if constexpr (FLT_EVAL_METHOD != 0) return false;
  if (walk.digit_count > 19 || walk.significand > std::uint64_t{1} << 53 || walk.exponent < -22 ||
      walk.exponent > 22)
    return false;
  double magnitude = walk.exponent < 0
                         ? double(walk.significand) / exact_powers_of_ten[-walk.exponent]
                         : double(walk.significand) * exact_powers_of_ten[walk.exponent];
  // The sign bit set from the flag, with no branch (the magnitude's own sign bit is clear).
  value = compat::bit_cast<double>(compat::bit_cast<std::uint64_t>(magnitude) |
                                   std::uint64_t{walk.negative} << 63);
  return true;
}

// The value of the number token that `walk` found at the start of `token`, correctly rounded.
double token_value(std::string_view token, const number_walk& walk) {
  if (double value; exact_small_value(walk, value)) return value;
  // from_chars takes no sign and reads only e/E exponents: a d/D marker is copied out and
  // rewritten.
  std::size_t sign = token.front() == '-' || token.front() == '+';
  std::string rewritten;
  std::string_view digits = token.substr(sign, walk.length - sign);
  if (walk.marker < walk.length && (token[walk.marker] == 'd' || token[walk.marker] == 'D')) {
    rewritten.assign(digits);
    rewritten[walk.marker - sign] = 'e';
    digits = rewritten;
  }
  double value = 0;
  auto [end, error] = compat::from_chars(digits.data(), digits.data() + digits.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) return out_of_range_value(token, walk);
  return walk.negative ? -value : value;
}

}  // namespace

namespace scan {

std::size_t number_prefix(std::string_view s) { return walk_number(s).length; }

number_read read_number(std::string_view s) {
  number_walk walk = walk_number(s);
  if (walk.length == 0) return {};
  return {walk.length, token_value(s, walk)};
}

double number_value(std::string_view token) {
  number_walk walk = walk_number(token);
  return walk.length == 0 ? 0.0 : token_value(token, walk);
}

std::size_t integer_prefix(std::string_view s) {
  std::size_t sign = !s.empty() && is_sign(s[0]) ? 1 : 0;
  std::size_t end = sign;
  while (end < s.size() && is_digit(s[end])) ++end;
  return end == sign ? 0 : end;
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

std::string_view clean_line(std::string_view line) noexcept {
  // Three memchr passes, each over what is left, beat one byte-by-byte pass (find_first_of
  // would even search the set of three once per character).
  for (char stop : {'\0', '\n', '\r'}) {
    if (const void* found = std::memchr(line.data(), stop, line.size()))
      line =
          line.substr(0, static_cast<std::size_t>(static_cast<const char*>(found) - line.data()));
  }
  while (!line.empty() && scan::is_blank_or_tab(line.back())) line.remove_suffix(1);
  while (!line.empty() && scan::is_blank_or_tab(line.front())) line.remove_prefix(1);
  return line;
}

std::ptrdiff_t in_string(std::string_view text, std::string_view word) noexcept {
  if (text.size() < word.size()) return -1;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && scan::fold_case(text[i + k]) == scan::fold_case(word[k])) ++k;
    if (k == word.size()) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

bool is_a_number(std::string_view s) noexcept {
  return !s.empty() && scan::number_prefix(s) == s.size();
}

bool is_an_integer(std::string_view s) noexcept {
  return !s.empty() && scan::integer_prefix(s) == s.size();
}

}  // namespace facetor
