#include "format_g.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

std::to_chars_result general_6(char* first, char* last, double value) {
  return std::to_chars(first, last, value, std::chars_format::general, 6);
}

#ifndef FACETOR_FORMAT_G_TO_CHARS

__extension__ typedef unsigned __int128 u128;  // __extension__: no -Wpedantic warning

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

// "00" to "99", so that six digits take three look-ups.
constexpr auto digit_pairs = [] {
  struct table {
    char pairs[200];
  } t{};
  for (int i = 0; i < 100; ++i) {
    t.pairs[2 * i] = char('0' + i / 10);
    t.pairs[2 * i + 1] = char('0' + i % 10);
  }
  return t;
}();

// Writes the six digits of `digits` (100000 to 999999) to out[0..5].
void write_six_digits(char* out, std::uint32_t digits) {
  std::memcpy(out, digit_pairs.pairs + 2 * (digits / 10000), 2);
  std::memcpy(out + 2, digit_pairs.pairs + 2 * (digits / 100 % 100), 2);
  std::memcpy(out + 4, digit_pairs.pairs + 2 * (digits % 100), 2);
}

#endif

}  // namespace

std::to_chars_result format_g(char* first, char* last, double value) {
#ifdef FACETOR_FORMAT_G_TO_CHARS
  // The benchmark's baseline: the library's general formatter alone.
  return general_6(first, last, value);
#else
  // Room for the longest text ("-1.23457e-308") lets the fast path write without checks.
  if (last - first < 16) return general_6(first, last, value);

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
  u128 product = u128{significand} * factor[0];
  if (product >> digits_shift >= 1000000) {
    if (exponent == 5) return general_6(first, last, value);  // 1e6 or more
    ++exponent;
    product = u128{significand} * factor[1];
  }
  // Round half to even on the exact remainder, as printf does.
  std::uint64_t digits = static_cast<std::uint64_t>(product >> digits_shift);
  u128 remainder = product & ((u128{1} << digits_shift) - 1);
  constexpr u128 half = u128{1} << (digits_shift - 1);
  if (remainder > half || (remainder == half && (digits & 1))) ++digits;
  if (digits == 1000000) {
    digits = 100000;
    ++exponent;
  }
  // Below 1e-4 and from 1e6 on "%g" writes an exponent: the general formatter does that.
  if (exponent < -4 || exponent > 5) return general_6(first, last, value);

  // Fixed notation with 5 - exponent decimals, trailing zeros and a bare point dropped. The
  // copies are 8 bytes long whatever they need: the 16 bytes of room take the excess.
  char text[16] = {};
  write_six_digits(text, static_cast<std::uint32_t>(digits));
  int significant = 6;
  int integer_digits = exponent >= 0 ? exponent + 1 : 0;
  while (significant > integer_digits && text[significant - 1] == '0') --significant;
  if (exponent >= 0) {
    std::memcpy(out, text, 8);
    out += integer_digits;
    if (significant > integer_digits) {
      *out = '.';
      std::memcpy(out + 1, text + integer_digits, 8);
      out += 1 + significant - integer_digits;
    }
  } else {
    // "0." and then -exponent - 1 zeros before the first significant digit.
    std::memcpy(out, "0.000000", 8);
    out += 1 - exponent;
    std::memcpy(out, text, 8);
    out += significant;
  }
  return {out, std::errc{}};
#endif
}
