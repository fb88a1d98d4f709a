// Fixed-decimal and exponent texts with bounded widths.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/compat.hpp"
#include "facetor/string.hpp"
#include "string/extended.hpp"

namespace facetor {

namespace {

// `value` as printf writes it with "%*.*f" (fixed) or "%*.*e" (scientific) in the "C" locale:
// blanks on the left up to `width`, never cut (a width below the text's length, 0 or less among
// them, adds nothing).
std::string printf_like(double value, std::chars_format format, std::ptrdiff_t width,
                        int precision) {
  // A sign, a point, the decimals and either up to 309 integer digits (the largest double) or
  // one digit, "e", the exponent's sign and up to three exponent digits. "-nan" fits either.
  const std::size_t room =
      static_cast<std::size_t>(precision) + (format == std::chars_format::fixed ? 311 : 8);
  std::string text(room, '\0');
  const char* end = compat::to_chars(text.data(), text.data() + room, value, format, precision).ptr;
  text.resize(static_cast<std::size_t>(end - text.data()));
  if (std::ssize(text) < width)
    text.insert(0, static_cast<std::size_t>(width - std::ssize(text)), ' ');
  return text;
}

// The double nearest 10^-exponent, 0 where that underflows: what a correctly rounded pow(10,
// -exponent) gives. Read from text, as from_chars rounds correctly on every platform.
double negative_power_of_ten(long long exponent) {
  char text[24] = "1e-";
  const char* end = std::to_chars(text + 3, text + sizeof text, exponent).ptr;
  double power = 0.0;
  if (compat::from_chars(text, end, power).ec != std::errc{}) return 0.0;  // below the subnormals
  return power;
}

}  // namespace

std::string decimal_string(double value, int decimals, bool sign_column) {
  decimals = std::max(decimals, 0);
  const std::size_t count = static_cast<std::size_t>(decimals);

  // Infinities and NaN take this branch too, and come out as printf writes them.
  if (!(std::fabs(value) < 1.0)) {
    const std::ptrdiff_t width = static_cast<std::ptrdiff_t>(count) + 2 + (sign_column ? 1 : 0);
    return printf_like(value, std::chars_format::fixed, width, decimals);
  }

  std::string out;
  out.reserve(count + 2);
  if (value < 0.0) {  // -0.0 is not below zero and gets no '-'
    out += '-';
    value = -value;
  } else if (sign_column) {
    out += ' ';
  }
  out += '.';

  // The rounding and the digits are carried with a 64-bit significand: 0.995 with 2 decimals
  // then stays below one (".99") where double arithmetic would carry it to one (".#0"). The
  // half unit is five times the double nearest 10^-(decimals + 1), widened.
  extended::number rest = extended::add(
      extended::from_double(value),
      extended::multiply(extended::from_double(5.0),
                         extended::from_double(negative_power_of_ten(decimals + 1LL))));
  const extended::number ten = extended::from_double(10.0);
  for (std::size_t i = 0; i < count; ++i) {
    rest = extended::multiply(rest, ten);
    // Only the first digit can reach 10, when the rounding carries the value to one or more.
    const std::int64_t digit = extended::truncate(rest);
    out += digit <= 9 ? static_cast<char>('0' + digit) : '#';
    rest = extended::add(rest, extended::from_double(-static_cast<double>(digit)));
  }
  return out;
}

std::string exp_str(int width, int precision, double value) {
  precision = std::clamp(precision, 0, 99999);
  std::string out =
      printf_like(value, std::chars_format::scientific, std::min(width, 99999), precision);

  // This library writes exponents below 100 with two digits, so a longer one is 100 or more
  // and reads 99. The field was padded first, so a padded text with such an exponent ends one
  // character short of its field.
  const std::size_t e = out.find('e');                 // none in "inf" and "nan"
  if (e != std::string::npos && out.size() - e > 4) {  // longer than "e+05"
    out.resize(e + 2);
    out += "99";
  }
  return out;
}

}  // namespace facetor
