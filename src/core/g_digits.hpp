// The text that "%g" makes of six significant digits, shared by the double and float
// formatters. Private to the core; inline, as it runs for every coordinate written.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace facetor {

// The digits of `digits` (below 10^8) as eight decimal digits, one per byte, the first in the
// lowest byte as a little-endian store puts it first; values 0 to 9, not yet text. Splits in
// lanes: 4 + 4 digits, then 2 + 2 in each half, then 1 + 1, dividing by multiplying.
inline std::uint64_t eight_digit_values(std::uint32_t digits) {
  std::uint64_t x = digits / 10000 | std::uint64_t{digits % 10000} << 32;
  // x / 100 in each 32-bit lane: 10486 / 2^20 is 1/100 closely enough below 10^4.
  std::uint64_t hundreds = (x * 10486) >> 20 & 0x0000'007f'0000'007f;
  x = hundreds | (x - 100 * hundreds) << 16;
  // x / 10 in each 16-bit lane: 103 / 2^10 is 1/10 closely enough below 100.
  std::uint64_t tens = (x * 103) >> 10 & 0x000f'000f'000f'000f;
  return tens | (x - 10 * tens) << 8;
}

// Writes the "%g" text of the six digits of `digits` (100000 to 999999, already rounded)
// times 10^(exponent - 5), `exponent` in -4 to 5: fixed notation, trailing zeros and a bare
// point left out. Two stores of 8 bytes whatever the length: the caller gives 16 bytes of
// room from `out`. Returns one past the text.
inline char* write_g_fixed(char* out, std::uint32_t digits, int exponent) {
  // The six digits are the top six bytes of eight; the zeros at their end are the top bytes.
  std::uint64_t values = eight_digit_values(digits);
  int trailing_zeros = std::countl_zero(values) / 8;
  std::uint64_t six = (values >> 16) + 0x0000'3030'3030'3030;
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
  return out + length;
}

// The same for any `exponent` from -99 to 99: outside -4 to 5, d.ddddde+XX, as "%g" writes
// from 1e6 on and below 1e-4.
char* write_g_exponent_form(char* out, std::uint32_t digits, int exponent);
inline char* write_g_digits(char* out, std::uint32_t digits, int exponent) {
  if (exponent < -4 || exponent > 5) return write_g_exponent_form(out, digits, exponent);
  return write_g_fixed(out, digits, exponent);
}

}  // namespace facetor
