// Fixed-decimal and exponent texts with bounded widths.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

#include "facetor/string.hpp"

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
  const char* end = std::to_chars(text.data(), text.data() + room, value, format, precision).ptr;
  text.resize(static_cast<std::size_t>(end - text.data()));
  if (std::ssize(text) < width)
    text.insert(0, static_cast<std::size_t>(width - std::ssize(text)), ' ');
  return text;
}

}  // namespace

std::string decimal_string(double value, int decimals, bool sign_column) {
  decimals = std::max(decimals, 0);
  const std::size_t count = static_cast<std::size_t>(decimals);

  // Infinities and NaN take this branch too, so they come out as the library's own texts.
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
  // half unit is five times the double that pow returns, widened.
  long double rest =
      static_cast<long double>(value) +
      5.0L * static_cast<long double>(std::pow(10.0, -(static_cast<double>(decimals) + 1.0)));
  for (std::size_t i = 0; i < count; ++i) {
    rest *= 10;
    // Only the first digit can reach 10, when the rounding carries the value to one or more.
    const int digit = static_cast<int>(rest);
    out += digit <= 9 ? static_cast<char>('0' + digit) : '#';
    rest -= digit;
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
