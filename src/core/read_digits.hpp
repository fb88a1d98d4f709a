// Reading decimal digits eight at a time, for the readers of numbers that exporters and the
// writer wrote. Private to the core and the part builder; inline, as it runs for every number
// read. The words are taken as a little-endian machine loads them: callers check the byte order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace facetor {

// --- Eight digits in a word ------------------------------------------------------------------

// The eight bytes at `p`, the first in the lowest byte on a little-endian machine.
inline std::uint64_t eight_bytes(const char* p) {
  std::uint64_t chunk;
  std::memcpy(&chunk, p, 8);
  return chunk;
}

// The digits that start `chunk`, eight bytes as eight_bytes() gives them: how many (0 to 8),
// and each byte's value less '0' in `values`.
inline int digit_run(std::uint64_t chunk, std::uint64_t& values) {
  values = chunk - 0x3030'3030'3030'3030;
  // A byte that is not a digit gets its top bit set (and may disturb only the bytes after it,
  // which are not read).
  std::uint64_t not_digits = (values | (values + 0x7676'7676'7676'7676)) & 0x8080'8080'8080'8080;
  return not_digits ? std::countr_zero(not_digits) / 8 : 8;
}

// The value of the `n` digits (1 to 8) in the lowest bytes of `values`, as digit_run() leaves
// them.
inline std::uint32_t digits_value(std::uint64_t values, int n) {
  // The n digits as an eight-digit number with leading zeros; then pairs, fours and the eight
  // combined.
  std::uint64_t v = values << (8 * (8 - n));
  v = (v & 0x0F0F'0F0F'0F0F'0F0F) * 2561 >> 8;
  v = (v & 0x00FF'00FF'00FF'00FF) * 6553601 >> 16;
  v = (v & 0x0000'FFFF'0000'FFFF) * 42949672960001 >> 32;
  return static_cast<std::uint32_t>(v);
}

// --- Powers of ten ----------------------------------------------------------------------------

// 10^n for n from 0 to 15: what a number read so far is multiplied by when n digits follow, and
// the bounds of numbers of n digits.
inline constexpr std::uint64_t powers_of_ten[] = {1,
                                                  10,
                                                  100,
                                                  1000,
                                                  10000,
                                                  100000,
                                                  1000000,
                                                  10000000,
                                                  100000000,
                                                  1000000000,
                                                  10000000000,
                                                  100000000000,
                                                  1000000000000,
                                                  10000000000000,
                                                  100000000000000,
                                                  1000000000000000};

// 10^n for n from 0 to 22, each an exact double: a number of at most 15 digits (an exact double
// too) times or over one of them is the correctly rounded value, in one IEEE operation.
inline constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// --- A run of digits -------------------------------------------------------------------------

// Reads the digits at `p` into `digits` (which each multiplies by ten), eight at a time where
// eight bytes are left on a little-endian machine; moves `p` past them and returns how many it
// read. `digits` wraps past 19 digits: the caller refuses such counts.
inline int read_digits(const char*& p, const char* end, std::uint64_t& digits) {
  int count = 0;
  if (std::endian::native == std::endian::little && end - p >= 8) {
    std::uint64_t values;
    const int n = digit_run(eight_bytes(p), values);
    if (n == 0) return 0;
    digits = digits * powers_of_ten[n] + digits_value(values, n);
    p += n;
    count = n;
    if (n < 8) return count;
  }
  for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++count)
    digits = digits * 10 + static_cast<unsigned>(*p - '0');
  return count;
}

}  // namespace facetor
