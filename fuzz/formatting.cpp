// Fuzz target: number formatting, digit grouping and the usage line.
// Properties: decimal_string and exp_str give what the C library's formatting gives (below
// one, decimal_string's half-up rounding may differ from it only next to a tie); exp_str always
// ends with a two-digit exponent; comma_print with its commas taken out reads back as its int;
// comma_dprint groups the exact integer part and cuts the fraction from its "%g" text (beyond 2^53,
// groups of three that spell the value); short_usage agrees with a reference that wraps its items
// at 78 columns.
// Where long double is the x86 extended type, whose 64-bit significand defines comma_dprint's
// groups beyond 2^53, they are compared with the same steps carried in it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "facetor/string.hpp"
#include "fuzz_support.hpp"

using namespace facetor;

namespace {

constexpr bool has_x86_extended = std::numeric_limits<long double>::digits == 64;

// What printf writes for `value` with a field width and a precision. Wide texts take a second
// call: formatting is most of this target's run time.
std::string printf_text(const char* format, int width, int precision, double value) {
  std::string text(256, '\0');
  auto length = static_cast<std::size_t>(
      std::snprintf(text.data(), text.size() + 1, format, width, precision, value));
  if (length > text.size()) {
    text.resize(length);
    std::snprintf(text.data(), text.size() + 1, format, width, precision, value);
  }
  text.resize(length);
  return text;
}

// --- Number formatting ---------------------------------------------------------------------------

// `magnitude` (0 or more) rounded to `decimals` decimals by the C library: "0.ddd" or "1.000".
std::string printf_rounded(long double magnitude, int decimals) {
  std::string text(static_cast<std::size_t>(decimals) + 8, '\0');
  auto length = static_cast<std::size_t>(
      std::snprintf(text.data(), text.size(), "%.*Lf", decimals, std::max(magnitude, 0.0L)));
  text.resize(length);
  return text;
}

// decimal_string below one, read back by the C library rather than by its own rule. It rounds
// half up in long double: the digits stand for the value moved by less than `slack`
// (a rounded half unit and a rounded sum), and so lie between the correct roundings of
// value - slack and value + slack. Where no tie is that near, that is printf's rounding.
void check_decimal_below_one(double value, int decimals, bool sign_column,
                             const std::string& text) {
  std::string sign = value < 0 ? "-" : sign_column ? " " : "";
  fuzz::require(text.starts_with(sign + "."), "decimal_string below one: sign and point",
                sign + ".", text);
  if (decimals == 0) {
    fuzz::require(text == sign + ".", "decimal_string below one: no decimals, no digit", sign + ".",
                  text);
    return;
  }
  // ".ddd" as "0.ddd"; a first digit of ten, "#", as the carry to one: ".#00" is "1.000".
  std::string digits = text.substr(sign.size() + 1);
  std::string read =
      digits.size() > 0 && digits[0] == '#' ? "1.0" + digits.substr(1) : "0." + digits;
  long double slack = std::ldexp(std::pow(10.0L, -decimals), -52) +
                      std::ldexp(1.0L, 2 - std::numeric_limits<long double>::digits);
  long double magnitude = std::fabs(static_cast<long double>(value));
  std::string low = printf_rounded(magnitude - slack, decimals);
  std::string high = printf_rounded(magnitude + slack, decimals);
  // Texts of one length with the point in one place compare as the numbers they spell.
  fuzz::require(read.size() == low.size() && low <= read && read <= high,
                "decimal_string below one rounds as printf does, but near a tie",
                low + " .. " + high, text);
}

std::string reference_exp(int width, int precision, double value) {
  width = std::clamp(width, 1, 99999);
  precision = std::clamp(precision, 0, 99999);
  std::string text = printf_text("%*.*e", width, precision, value);
  std::size_t e = text.find_first_of("eE");
  if (e == std::string::npos || e + 1 >= text.size()) return text;
  std::size_t digits = e + 2;
  std::size_t run = 0;
  while (digits + run < text.size() && text[digits + run] >= '0' && text[digits + run] <= '9')
    ++run;
  if (run <= 2) return text;
  if (text[digits] == '0')
    text.erase(digits, 1);
  else
    text.replace(digits, 2, "99");
  return text.substr(0, digits + 2);
}

void check_number_formatting(double value, int decimals, bool sign_column, int width,
                             int precision) {
  // A negative decimal count counts as none. From magnitude one on, and for infinities and NaN,
  // the text is printf's, in a field of the decimals plus two and the sign column.
  std::string text = decimal_string(value, decimals, sign_column);
  decimals = std::max(decimals, 0);
  if (std::fabs(value) < 1.0) {
    check_decimal_below_one(value, decimals, sign_column, text);
  } else {
    std::string expected =
        printf_text("%*.*f", decimals + 2 + (sign_column ? 1 : 0), decimals, value);
    fuzz::require(text == expected, "decimal_string", expected, text);
  }

  std::string exp = exp_str(width, precision, value);
  std::string expected = reference_exp(width, precision, value);
  fuzz::require(exp == expected, "exp_str", expected, exp);
  if (std::isfinite(value)) {
    std::size_t e = exp.find('e');
    fuzz::require(
        e != std::string::npos && e + 4 == exp.size() && (exp[e + 1] == '+' || exp[e + 1] == '-'),
        "exp_str ends with a sign and two exponent digits", {}, exp);
  }
}

// --- Digit grouping ------------------------------------------------------------------------------

// Digits in groups of three from the right, separated by commas.
std::string grouped(std::uint64_t magnitude) {
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// "-?d{1,3}(,ddd)*" and its digits without the commas.
bool well_grouped(std::string_view text, std::string& digits) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  digits.clear();
  std::size_t since_comma = 0;
  bool comma_seen = false;
  for (char c : text) {
    if (c == ',') {
      if (since_comma == 0 || since_comma > 3 || (comma_seen && since_comma != 3)) return false;
      comma_seen = true;
      since_comma = 0;
    } else if (c >= '0' && c <= '9') {
      digits += c;
      ++since_comma;
    } else {
      return false;
    }
  }
  return since_comma > 0 && (!comma_seen || since_comma == 3) &&
         (digits.size() == 1 || digits.front() != '0');
}

void check_comma_print(int value) {
  std::string text = comma_print(value);
  std::string digits;
  fuzz::require(well_grouped(text, digits), "comma_print groups by three", {}, text);
  std::string plain = (text.front() == '-' ? "-" : "") + digits;
  fuzz::require(std::strtoll(plain.c_str(), nullptr, 10) == value,
                "comma_print without its commas reads back as its value", std::to_string(value),
                text);
}

// comma_dprint's groups of a whole `magnitude`: each quotient by 1000 is taken as the product
// with the double 0.001 in the x86 extended type, then rounded to double.
std::string extended_groups(double magnitude) {
  std::string text;
  for (double rest = magnitude;;) {
    const double r = std::fmod(rest, 1000.0);
    const bool highest = r == rest;
    rest =
        static_cast<double>((static_cast<long double>(rest) - r) * static_cast<long double>(0.001));
    char group[8];
    std::snprintf(group, sizeof group, highest ? "%d" : "%03d", static_cast<int>(r));
    text = group + (text.empty() ? "" : "," + text);
    if (rest < 0.5) return text;
  }
}

void check_comma_dprint(double value) {
  std::string text = comma_dprint(value);
  if (!std::isfinite(value)) {
    char g[32];
    std::snprintf(g, sizeof g, "%g", value);
    fuzz::require(text == g, "comma_dprint writes infinities and NaN as %g does", g, text);
    return;
  }
  double magnitude = std::fabs(value);
  if (magnitude < 0x1p53) {
    // The remaining value stays exact below 2^53, so the groups are the integer part's.
    double whole = std::trunc(magnitude);
    std::string expected = value == 0 ? "0" : grouped(static_cast<std::uint64_t>(whole));
    if (double fraction = magnitude - whole; fraction != 0) {
      char g[32];
      std::snprintf(g, sizeof g, "%g", fraction);
      if (const char* point = std::strchr(g, '.')) expected += point;
    }
    if (value < 0) expected = "-" + expected;
    fuzz::require(text == expected, "comma_dprint", expected, text);
    return;
  }
  // Beyond 2^53 the groups come from rounded quotients; they must still be groups of three
  // that spell the value to double precision.
  std::string digits;
  fuzz::require(well_grouped(text, digits), "comma_dprint groups by three", {}, text);
  fuzz::require((text.front() == '-') == (value < 0), "comma_dprint keeps the sign", {}, text);
  if (has_x86_extended) {
    std::string expected = extended_groups(magnitude);
    if (value < 0) expected.insert(0, 1, '-');
    fuzz::require(text == expected, "comma_dprint's groups of rounded quotients", expected, text);
  }
  // Read in long double: near the largest double the rounded groups may spell a number just
  // above it, which a double would read as infinity.
  long double spelled = std::strtold(digits.c_str(), nullptr);
  fuzz::require(std::fabs(spelled - magnitude) <= magnitude * 1e-12L,
                "comma_dprint's digits spell the value", {}, text);
}

// --- Usage line ----------------------------------------------------------------------------------

std::string reference_usage(std::string_view name, std::string_view options) {
  const std::string first = "usage:  " + std::string(name);
  std::string out;
  std::string line = first;
  std::size_t pos = 0;
  while (pos < options.size()) {
    std::size_t end = std::min(options.find('\n', pos), options.size());
    std::string_view option_line = options.substr(pos, end - pos);
    pos = end + 1;
    if (option_line.empty() || option_line.front() != '-') continue;
    // The option and the placeholders after it: up to a blank that no '<' or '[' follows.
    std::size_t n = 0;
    while (n < option_line.size() && n < 80) {
      if (option_line[n] == ' ' &&
          (n + 1 >= option_line.size() || (option_line[n + 1] != '<' && option_line[n + 1] != '[')))
        break;
      ++n;
    }
    std::string item = " [" + std::string(option_line.substr(0, n)) + "]";
    if (line.size() + item.size() > 78) {
      out += line + "\n";
      line.assign(first.size(), ' ');
    }
    line += item;
  }
  return out + line + "\n";
}

void check_usage(std::string_view name, std::string_view options) {
  std::string usage = short_usage(name, options);
  std::string expected = reference_usage(name, options);
  fuzz::require(usage == expected, "short_usage", expected, usage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::reader in(data, size);
  double value = in.value<double>();
  int integer = in.value<int>();
  // The text grows with the decimal count: counts are kept to what a few kilobytes hold.
  int decimals = in.value<std::int16_t>() % 1100;
  bool sign_column = in.byte() & 1;
  int width = in.value<int>();
  int precision = in.value<int>();

  check_number_formatting(value, decimals, sign_column, width, precision);
  check_comma_print(integer);
  check_comma_dprint(value);

  std::string_view name = in.text(fuzz::text_separator);
  check_usage(name, in.rest());
  return 0;
}
