#include "core/format_g.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "string/extended.hpp"

namespace facetor {

namespace {

std::to_chars_result general_6(char* first, char* last, double value) {
  return std::to_chars(first, last, value, std::chars_format::general, 6);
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

// "00" to "99", so that six digits take three look-ups, and the trailing zeros of each pair.
struct pair_table {
  char digits[200];
  int trailing_zeros[100];
};
constexpr pair_table pairs = [] {
  pair_table t{};
  for (int i = 0; i < 100; ++i) {
    t.digits[2 * i] = char('0' + i / 10);
    t.digits[2 * i + 1] = char('0' + i % 10);
    t.trailing_zeros[i] = i == 0 ? 2 : i % 10 == 0 ? 1 : 0;
  }
  return t;
}();

// The six digits of `digits` (100000 to 999999) as text in the low six bytes of a word, the
// first digit in the lowest byte, as a little-endian store puts it first; `trailing_zeros`
// gets how many of them are zeros at the end. The text is built in a register and stored
// whole: stored in pieces and read back as a word, it would stall on store forwarding.
std::uint64_t six_digits(std::uint32_t digits, int& trailing_zeros) {
  std::uint32_t high = digits / 10000, middle = digits / 100 % 100, low = digits % 100;
  std::uint16_t pair[3];
  std::memcpy(&pair[0], pairs.digits + 2 * high, 2);
  std::memcpy(&pair[1], pairs.digits + 2 * middle, 2);
  std::memcpy(&pair[2], pairs.digits + 2 * low, 2);
  int zeros = pairs.trailing_zeros[high];  // high is 10 or more: at most 1
  zeros = pairs.trailing_zeros[middle] + (middle == 0 ? zeros : 0);
  trailing_zeros = pairs.trailing_zeros[low] + (low == 0 ? zeros : 0);
  return std::uint64_t{pair[0]} | std::uint64_t{pair[1]} << 16 | std::uint64_t{pair[2]} << 32;
}

#endif

}  // namespace

std::to_chars_result format_g(char* first, char* last, double value) {
#ifdef FACETOR_FORMAT_G_TO_CHARS
  // The benchmark's baseline: the library's general formatter alone.
  return general_6(first, last, value);
#else
  // The fast path builds its text in words laid out as little-endian stores lay them, and
  // writes in fixed-size pieces, up to 17 bytes from `first` on.
  if (std::endian::native != std::endian::little || last - first < 17)
    return general_6(first, last, value);

  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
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
  // Below 1e-4 and from 1e6 on "%g" writes an exponent: the general formatter does that.
  if (exponent < -4 || exponent > 5) return general_6(first, last, value);

  // Fixed notation: 5 - exponent decimals, less the trailing zeros, and no bare point. Two
  // stores of eight bytes whatever the length; the room takes the excess.
  int trailing_zeros = 0;
  std::uint64_t six = six_digits(static_cast<std::uint32_t>(digits), trailing_zeros);
  int decimals = 5 - exponent - trailing_zeros;
  std::uint64_t head = 0;
  int six_at = 8;  // past the head: what lands there is excess
  int length = 0;
  if (exponent >= 0) {
    // The point goes in after exponent + 1 integer digits.
    int point = exponent + 1;
    std::uint64_t integer_part = (std::uint64_t{1} << (8 * point)) - 1;
    head = (six & integer_part) | std::uint64_t{'.'} << (8 * point) | (six & ~integer_part) << 8;
    length = point + (decimals > 0 ? 1 + decimals : 0);
  } else {
    // "0.", -exponent - 1 zeros, the digits.
    std::memcpy(&head, "0.000000", 8);
    six_at = 1 - exponent;
    length = six_at + 6 - trailing_zeros;
  }
  std::memcpy(out, &head, 8);
  std::memcpy(out + six_at, &six, 8);
  out += length;
  return {out, std::errc{}};
#endif
}

}  // namespace facetor
