// "%g" formatting of floats with 64-bit integer arithmetic, beside format_g for doubles.
#include <bit>
#include <cstdint>

#include "common/compat.hpp"
#include "core/format_g.hpp"
#include "core/g_digits.hpp"

namespace facetor {

namespace {

#ifndef FACETOR_FORMAT_G_TO_CHARS

// The fast path takes floats of binary exponent -36 to 63, from 2^-36 (1.5e-11) to below 2^64
// (1.8e19). There the six digits are the 24-bit significand times 5^k (k at most 16: below
// 2^62) shifted right, with the bits shifted out as the exact remainder; or, from 1e6 on, the
// float's integer value divided by a power of ten. Coordinates lie far inside.
constexpr int lowest_binary_exponent = -36;
constexpr int highest_binary_exponent = 63;
constexpr std::uint64_t significand_limit = std::uint64_t{1} << 24;

// floor(log10(2^b)), the decimal exponent of most floats of binary exponent b (the others
// have one more); 78913 / 2^18 is log10(2) closely enough for exponents this small.
constexpr int decimal_exponent_guess(int binary_exponent) {
  return (binary_exponent * 78913) >> 18;
}

constexpr std::uint64_t power(std::uint64_t base, int n) {
  std::uint64_t result = 1;
  while (n-- > 0) result *= base;
  return result;
}

struct power_table {
  std::uint64_t of_five[17];
  std::uint64_t of_ten[15];
};
constexpr power_table powers = [] {
  power_table t{};
  for (int i = 0; i < 17; ++i) t.of_five[i] = power(5, i);
  for (int i = 0; i < 15; ++i) t.of_ten[i] = power(10, i);
  return t;
}();

// For each binary exponent b, the smallest significand (2^23 to 2^24 - 1) whose float reaches
// 10^(guess + 1), so that its decimal exponent is one more than the guess: the ceiling of
// 10^(guess + 1) * 2^(23 - b), or 2^24 when no significand does.
struct threshold_table {
  std::uint32_t significand[highest_binary_exponent - lowest_binary_exponent + 1];
};
constexpr threshold_table thresholds = [] {
  threshold_table t{};
  for (int b = lowest_binary_exponent; b <= highest_binary_exponent; ++b) {
    int decimal = decimal_exponent_guess(b) + 1;
    int shift = 23 - b;
    std::uint64_t ceiling = 0;
    if (decimal >= 0 && shift >= 0) {
      ceiling = power(10, decimal) << shift;  // at most 10^7 * 2^26 here
    } else if (decimal >= 0) {
      ceiling = (power(10, decimal) + (std::uint64_t{1} << -shift) - 1) >> -shift;
    } else {
      std::uint64_t divisor = power(10, -decimal);
      ceiling = ((std::uint64_t{1} << shift) + divisor - 1) / divisor;
    }
    t.significand[b - lowest_binary_exponent] =
        static_cast<std::uint32_t>(ceiling < significand_limit ? ceiling : significand_limit);
  }
  return t;
}();

// The first six digits of significand * 2^shift * 10^scale, rounded half to even on the exact
// remainder as printf rounds.
std::uint64_t rounded_digits(std::uint64_t significand, int shift, int scale) {
  std::uint64_t digits = 0;
  std::uint64_t up = 0;
  if (scale >= 0) {
    // significand * 5^scale * 2^(shift + scale)
    std::uint64_t product = significand * powers.of_five[scale];
    int left = shift + scale;
    if (left >= 0) return product << left;  // an integer: nothing to round
    int right = -left;
    digits = product >> right;
    std::uint64_t remainder = product & ((std::uint64_t{1} << right) - 1);
    std::uint64_t half = std::uint64_t{1} << (right - 1);
    // Rounding goes either way about as often: computed, not branched on.
    up = (remainder > half) | ((remainder == half) & digits);
  } else {
    // From 1e6 on: the value, or its significand when the value has a fraction, divided.
    std::uint64_t divisor = powers.of_ten[-scale];
    if (shift >= 0) {
      significand <<= shift;
    } else {
      divisor <<= -shift;
    }
    digits = significand / divisor;
    std::uint64_t remainder = significand % divisor;
    up = (2 * remainder > divisor) | ((2 * remainder == divisor) & digits);
  }
  return digits + up;
}

#endif

}  // namespace

std::to_chars_result format_float_g(char* first, char* last, float value) {
#ifdef FACETOR_FORMAT_G_TO_CHARS
  return format_g(first, last, value);  // the benchmark's baseline: the library's formatter
#else
  // Words are stored as format_g stores them: up to 17 bytes from `first` on.
  if (std::endian::native != std::endian::little || last - first < 17)
    return format_g(first, last, value);
  std::uint32_t bits = compat::bit_cast<std::uint32_t>(value);
  int biased_exponent = static_cast<int>(bits >> 23 & 0xff);
  std::uint32_t fraction = bits & 0x7f'ffff;
  char* out = first;
  *out = '-';
  out += bits >> 31;
  if (biased_exponent == 0 && fraction == 0) {
    *out++ = '0';
    return {out, std::errc{}};
  }
  // Subnormals, infinities, NaNs and the far ends of the range take the general path.
  int binary_exponent = biased_exponent - 127;
  if (binary_exponent < lowest_binary_exponent || binary_exponent > highest_binary_exponent)
    return format_g(first, last, value);

  std::uint64_t significand = fraction | std::uint64_t{1} << 23;
  int exponent = decimal_exponent_guess(binary_exponent) +
                 (significand >= thresholds.significand[binary_exponent - lowest_binary_exponent]);
  std::uint64_t digits = rounded_digits(significand, binary_exponent - 23, 5 - exponent);
  if (digits == 1000000) {
    digits = 100000;
    ++exponent;
  }
  return {write_g_digits(out, static_cast<std::uint32_t>(digits), exponent), std::errc{}};
#endif
}

}  // namespace facetor
