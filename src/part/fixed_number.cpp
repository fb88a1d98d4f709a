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

constexpr double powers_of_ten[max_fixed_decimals + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
constexpr std::uint64_t integer_powers_of_ten[max_fixed_decimals + 1] = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000};

// Below 2^52 a double's fractional part is a multiple of half a unit or finer, which the
// rounding below relies on.
constexpr double fast_limit = 4503599627370496.0;  // 2^52

// `magnitude` (not negative) times 10^decimals rounded to the nearest integer, ties to even
// as printf breaks them, when that product is below 2^52; false otherwise (NaN too).
//
// The product in doubles is rounded, but it is off by at most half a unit of its last place,
// and below 2^52 its fraction is then either exactly one half or at least one unit away from
// it: so only an exact half can round the wrong way. There fma gives the exact error of the
// product, whose sign says on which side of the half the true product lies.
bool round_units(double magnitude, int decimals, std::uint64_t& units) {
  const double scale = powers_of_ten[decimals];
  const double product = magnitude * scale;
  if (!(product < fast_limit)) return false;
  units = static_cast<std::uint64_t>(product);
  const double fraction = product - static_cast<double>(units);  // exact
  if (fraction > 0.5) {
    ++units;
  } else if (fraction == 0.5) {
    const double error = std::fma(magnitude, scale, -product);
    if (error > 0 || (error == 0 && units % 2 == 1)) ++units;
  }
  return true;
}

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

  // Below 2^52: at most 16 digits, a point and a sign. Written from the right.
  char text[24];
  char* start = text + sizeof text;
  std::uint64_t whole = units / integer_powers_of_ten[decimals];
  std::uint64_t fraction = units % integer_powers_of_ten[decimals];
  int places = decimals;
  while (places > 0 && fraction % 10 == 0) {
    fraction /= 10;
    --places;
  }
  if (places > 0) {
    for (int i = 0; i < places; ++i, fraction /= 10)
      *--start = static_cast<char>('0' + fraction % 10);
    *--start = '.';
  }
  do {
    *--start = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (std::signbit(value)) *--start = '-';
  return copy_out(first, last, start, static_cast<std::size_t>(text + sizeof text - start));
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

double round_fixed(double value, int decimals) {
  decimals = std::clamp(decimals, 0, max_fixed_decimals);
  if (!std::isfinite(value)) return value;
  std::uint64_t units;
  if (round_units(std::fabs(value), decimals, units)) {
    if (units == 0) return 0;
    // Both exact (below 2^52 and 10^6): one correctly rounded division gives the nearest.
    const double rounded = static_cast<double>(units) / powers_of_ten[decimals];
    return std::signbit(value) ? -rounded : rounded;
  }
  char text[fixed_room];
  const std::to_chars_result written =
      format_fixed_plain(text, text + sizeof text, value, decimals);
  double rounded = 0;
  compat::from_chars(text, written.ptr, rounded);
  return rounded;
}

}  // namespace facetor
