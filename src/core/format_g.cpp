#include "core/format_g.hpp"

#include <bit>
#include <cstdint>

#include "common/compat.hpp"
#include "core/g_digits.hpp"

#include "string/extended.hpp"

namespace facetor {

namespace {

std::to_chars_result general_6(char* first, char* last, double value) {
  return compat::to_chars(first, last, value, std::chars_format::general, 6);
}

#ifndef FACETOR_FORMAT_G_TO_CHARS

// The fast path takes binary exponents -14 to 19: every double from 2^-14 (6.1e-5) up to 2^20
// (1.05e6), so every value that "%g" writes in fixed notation, but for those that round up
// into it from below 1e-4.
constexpr int lowest_binary_exponent = -14;
constexpr int highest_binary_exponent = 19;

// floor(log10(2^b)), the decimal exponent of most doubles of binary exponent b (the others
// have one more); 78913 / 2^18 is log10(2) closely enough for exponents this small. C++20
// defines >> of a negative value as a floor.
constexpr int decimal_exponent_guess(int binary_exponent) {
  return (binary_exponent * 78913) >> 18;
}

// With value = significand * 2^(b-52) and decimal exponent e, the six digits are
// significand * 10^(5-e) * 2^(b-52). The factor 10^(5-e) * 2^(b+14) is an integer below 2^34
// for every b and e of the fast path, so significand times it (below 2^87) shifted right by 66
// bits gives the digits, and the 66 bits shifted out the exact remainder.
constexpr int digits_shift = 66;

struct digit_factors {
  std::uint64_t factor[highest_binary_exponent - lowest_binary_exponent + 1][2];
};

// For each binary exponent, the factor for the guessed decimal exponent and the one above it.
constexpr digit_factors factors = [] {
  digit_factors table{};
  for (int b = lowest_binary_exponent; b <= highest_binary_exponent; ++b) {
    for (int above = 0; above < 2; ++above) {
      int decimal_exponent = decimal_exponent_guess(b) + above;
      if (decimal_exponent > 5) continue;  // 1e6 and more: never used
      std::uint64_t power_of_ten = 1;
      for (int i = 0; i < 5 - decimal_exponent; ++i) power_of_ten *= 10;
      table.factor[b - lowest_binary_exponent][above] = power_of_ten
                                                        << (b - lowest_binary_exponent);
    }
  }
  return table;
}();

#endif

}  // namespace

std::to_chars_result format_g(char* first, char* last, double value) {
#ifdef FACETOR_FORMAT_G_TO_CHARS
  // The benchmark's baseline: the library's general formatter alone.
  return general_6(first, last, value);
#else
  // The fast path builds its text in words laid out as little-endian stores lay them, and
  // writes in fixed-size pieces, up to 17 bytes from `first` on (16 after a sign).
  if (std::endian::native != std::endian::little || last - first < 17)
    return general_6(first, last, value);

  std::uint64_t bits = compat::bit_cast<std::uint64_t>(value);
  bool negative = bits >> 63;
  int biased_exponent = static_cast<int>(bits >> 52 & 0x7ff);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  char* out = first;
  *out = '-';
  out += negative;
  if (biased_exponent == 0 && fraction == 0) {
    *out++ = '0';
    return {out, std::errc{}};
  }
  int binary_exponent = biased_exponent - 1023;
  if (binary_exponent < lowest_binary_exponent || binary_exponent > highest_binary_exponent)
    return general_6(first, last, value);

  std::uint64_t significand = fraction | std::uint64_t{1} << 52;
  const std::uint64_t* factor = factors.factor[binary_exponent - lowest_binary_exponent];
  int exponent = decimal_exponent_guess(binary_exponent);
  extended::wide product = extended::multiply_wide(significand, factor[0]);
  if (product.high >> (digits_shift - 64) >= 1000000) {
    if (exponent == 5) return general_6(first, last, value);  // 1e6 or more
    ++exponent;
    product = extended::multiply_wide(significand, factor[1]);
  }
  // Round half to even on the exact remainder, as printf does. Rounding goes either way
  // about as often, so it is computed rather than branched on. The remainder is the low word
  // and the low bits of the high one; half of it is one bit of the high word.
  std::uint64_t digits = product.high >> (digits_shift - 64);
  const std::uint64_t remainder_high =
      product.high & ((std::uint64_t{1} << (digits_shift - 64)) - 1);
  constexpr std::uint64_t half_high = std::uint64_t{1} << (digits_shift - 65);
  const bool above_half =
      (remainder_high > half_high) | ((remainder_high == half_high) & (product.low != 0));
  const bool at_half = (remainder_high == half_high) & (product.low == 0);
  digits += above_half | (at_half & digits);
  if (digits == 1000000) {
    digits = 100000;
    ++exponent;
  }
  return {write_g_digits(out, static_cast<std::uint32_t>(digits), exponent), std::errc{}};
#endif
}

}  // namespace facetor
