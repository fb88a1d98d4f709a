// Numbers of a part as the LDraw library writes them: fixed point with at most a few decimals,
// no trailing zeros, no exponent, never "-0". Also the rounded value itself, by which the
// part's vertices are welded: two coordinates are one when their texts are equal.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace facetor {

// --- Limits ----------------------------------------------------------------------------------
// The decimals a part may ask for: 0 to 6.
inline constexpr int max_fixed_decimals = 6;
// Room enough for any text written here: a sign, the 309 integer digits of the largest double,
// a point and six decimals (NaN and infinity take less).
inline constexpr std::size_t fixed_room = 1 + 309 + 1 + max_fixed_decimals;

// --- Writing ---------------------------------------------------------------------------------
// Writes `value` rounded to at most `decimals` places (0 to 6): the decimal nearest the double,
// ties broken as printf("%.*f") breaks them; then trailing zeros and a bare point taken off,
// and a value that rounds to zero written "0" whatever its sign. NaN and infinity are written
// as printf writes them. Same contract as std::to_chars: on success `ptr` is one past the last
// character of the text; nothing is written past `last` (though bytes between the text's end
// and `last` may be), and fixed_room bytes are always enough.
// Values whose magnitude times 10^decimals is below 2^52 (every coordinate of a real part)
// take a path in double arithmetic of their own; larger ones take format_fixed_plain.
std::to_chars_result format_fixed(char* first, char* last, double value, int decimals);

// The same text by the plain way: snprintf("%.*f"), then trimmed. The program never sets a
// locale, so the point is '.'. Slow; the reference that format_fixed is held to.
std::to_chars_result format_fixed_plain(char* first, char* last, double value, int decimals);

// --- Welding ---------------------------------------------------------------------------------
// The double nearest to the text format_fixed writes for (`value`, `decimals`), zero always
// +0: two values have equal texts exactly when their rounded values are equal (and so have
// equal bits), so the rounded value serves as a welding key. NaN and infinity come back as
// they are. Inline, as every vertex of a part is rounded.
double round_fixed(double value, int decimals);

// The same by the plain way: formatted by format_fixed_plain and read back. For values that
// round_fixed's fast path cannot take, and as its reference.
double round_fixed_plain(double value, int decimals);

namespace fixed_detail {

inline constexpr double powers_of_ten[max_fixed_decimals + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};

// Below 2^52 a double's fractional part is a multiple of half a unit or finer, which the
// rounding below relies on.
inline constexpr double fast_limit = 4503599627370496.0;  // 2^52

// `magnitude` (not negative) times 10^decimals rounded to the nearest integer, ties to even
// as printf breaks them, when that product is below 2^52; false otherwise (NaN too).
//
// The product in doubles is rounded, but it is off by at most half a unit of its last place,
// and below 2^52 its fraction is then either exactly one half or at least one unit away from
// it: so only an exact half can round the wrong way. There fma gives the exact error of the
// product, whose sign says on which side of the half the true product lies.
inline bool round_units(double magnitude, int decimals, std::uint64_t& units) {
  const double scale = powers_of_ten[decimals];
  const double product = magnitude * scale;
  if (!(product < fast_limit)) return false;
  // Through a signed integer, which the processor converts in one step (both ways exact).
  const auto whole = static_cast<std::int64_t>(product);
  units = static_cast<std::uint64_t>(whole);
  const double fraction = product - static_cast<double>(whole);  // exact
  if (fraction > 0.5) {
    ++units;
  } else if (fraction == 0.5) {
    const double error = std::fma(magnitude, scale, -product);
    if (error > 0 || (error == 0 && units % 2 == 1)) ++units;
  }
  return true;
}

}  // namespace fixed_detail

inline double round_fixed(double value, int decimals) {
  decimals = std::clamp(decimals, 0, max_fixed_decimals);
  std::uint64_t units;
  if (!fixed_detail::round_units(std::fabs(value), decimals, units))
    return round_fixed_plain(value, decimals);
  if (units == 0) return 0;
  // Both exact (below 2^52 and 10^6): one correctly rounded division gives the nearest.
  const double rounded =
      static_cast<double>(static_cast<std::int64_t>(units)) / fixed_detail::powers_of_ten[decimals];
  return std::signbit(value) ? -rounded : rounded;
}

}  // namespace facetor
