#include "part/fixed_number.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/compat.hpp"

namespace facetor {

namespace {

using fixed_detail::round_units;

// The room of the texts of the fast path: 16 digits, a point and a sign, and to spare.
constexpr std::size_t short_text = 24;

// Copies `text` to [first, last) if it fits.
std::to_chars_result copy_out(char* first, char* last, const char* text, std::size_t length) {
  if (static_cast<std::size_t>(last - first) < length) return {last, std::errc::value_too_large};
  std::memcpy(first, text, length);
  return {first + length, std::errc{}};
}

}  // namespace

std::to_chars_result format_fixed(char* first, char* last, double value, int decimals) {
  decimals = std::clamp(decimals, 0, max_fixed_decimals);
  std::uint64_t units;
  if (!round_units(std::fabs(value), decimals, units))
    return format_fixed_plain(first, last, value, decimals);
  if (units == 0) return copy_out(first, last, "0", 1);

  // Below 2^52: at most 16 digits, a point and a sign, which end at `end`. Written from the
  // right, a digit at a time: a division by the constant 10 is a multiplication.
  char text[2 * short_text];
  char* const end = text + short_text;
  char* start = end;
  int places = decimals;
  for (; places > 0 && units % 10 == 0; --places) units /= 10;
  if (places > 0) {
    for (int i = 0; i < places; ++i, units /= 10) *--start = static_cast<char>('0' + units % 10);
    *--start = '.';
  }
  do {
    *--start = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0);
  if (std::signbit(value)) *--start = '-';
  const auto length = static_cast<std::size_t>(end - start);
  // Where there is room, a copy of one size, which takes a few moves where a copy of any size
  // takes a call; what it copies past the text's end is written over or left unused.
  if (last - first >= static_cast<std::ptrdiff_t>(short_text)) {
    std::memcpy(first, start, short_text);
    return {first + length, std::errc{}};
  }
  return copy_out(first, last, start, length);
}

std::to_chars_result format_fixed_plain(char* first, char* last, double value, int decimals) {
  if (!std::isfinite(value)) return compat::nonfinite_chars(first, last, value);
  decimals = std::clamp(decimals, 0, max_fixed_decimals);
  char text[fixed_room + 1];  // snprintf ends it with a NUL
  const int written = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  auto length = static_cast<std::size_t>(std::max(written, 0));
  if (std::memchr(text, '.', length)) {
    while (text[length - 1] == '0') --length;
    if (text[length - 1] == '.') --length;
  }
  // "-0" (or "-0.000" trimmed to it) is a negative value that rounds to zero.
  if (length == 2 && text[0] == '-' && text[1] == '0') return copy_out(first, last, "0", 1);
  return copy_out(first, last, text, length);
}

double round_fixed_plain(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  char text[fixed_room];
  const std::to_chars_result written =
      format_fixed_plain(text, text + sizeof text, value, decimals);
  double rounded = 0;
  compat::from_chars(text, written.ptr, rounded);
  return rounded;
}

}  // namespace facetor
