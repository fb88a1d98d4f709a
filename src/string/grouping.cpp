// Integers and doubles with their digits in comma-separated groups of three.
#include <charconv>
#include <cmath>
#include <string>

#include "common/compat.hpp"
#include "facetor/string.hpp"
#include "string/extended.hpp"

namespace facetor {

namespace {

// `group` (0-999) as the highest group writes it (no leading zeros) or as every lower group
// does (three digits).
std::string group_text(int group, bool highest) {
  char digits[3];
  std::string text(digits, std::to_chars(digits, digits + sizeof digits, group).ptr);
  if (!highest) text.insert(0, 3 - text.size(), '0');
  return text;
}

}  // namespace

std::string comma_print(int value) {
  // The magnitude as a long long, so that the most negative int negates without overflow.
  long long rest = value < 0 ? -static_cast<long long>(value) : value;
  std::string text;
  do {
    const int group = static_cast<int>(rest % 1000);
    rest /= 1000;
    text.insert(0, group_text(group, rest == 0) + (text.empty() ? "" : ","));
  } while (rest != 0);
  if (value < 0) text.insert(0, 1, '-');
  return text;
}

std::string comma_dprint(double value) {
  if (value == 0.0) return "0";
  // fmod of an infinity is NaN, which has no groups to take apart.
  if (!std::isfinite(value)) {
    char text[compat::nonfinite_room];
    return {text, compat::nonfinite_chars(text, text + sizeof text, value).ptr};
  }

  double rest = std::fabs(value);
  std::string text;
  bool first = true;
  do {
    const double r = std::fmod(rest, 1000.0);
    const bool highest = r == rest;
    const int group = static_cast<int>(r);
    const double fraction = r - group;
    // The difference and its product with the double constant 0.001 are rounded to a 64-bit
    // significand, the product then to double: beyond 2^53 the groups are those of these
    // rounded quotients (1e23 ends in ",392"), and double arithmetic or a division by 1000
    // would give other ones.
    rest = extended::to_double(
        extended::multiply(extended::add(extended::from_double(rest), extended::from_double(-r)),
                           extended::from_double(0.001)));
    std::string piece = group_text(group, highest);
    if (first && fraction != 0.0) {
      // "%g" of the fraction from its point on: "0.25" gives ".25", "1e-05" gives nothing.
      char g[16];  // at most "1.23457e-308": the fraction is finite
      const char* g_end =
          compat::to_chars(g, g + sizeof g, fraction, std::chars_format::general, 6).ptr;
      const std::string_view g_text(g, static_cast<std::size_t>(g_end - g));
      if (const std::size_t point = g_text.find('.'); point != std::string_view::npos)
        piece += g_text.substr(point);
    }
    if (!first) piece += ',';
    text.insert(0, piece);
    first = false;
  } while (rest >= 0.5);

  if (value < 0.0) text.insert(0, 1, '-');
  return text;
}

}  // namespace facetor
