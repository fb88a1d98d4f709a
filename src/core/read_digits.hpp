// Reading a run of decimal digits eight at a time, for the readers of numbers that exporters
// and the writer wrote. Private to the core and the part builder; inline, as it runs for every
// number read.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace facetor {

// Reads the digits at `p` into `digits` (which each multiplies by ten), eight at a time where
// eight bytes are left on a little-endian machine; moves `p` past them and returns how many it
// read. `digits` wraps past 19 digits: the caller refuses such counts.
inline int read_digits(const char*& p, const char* end, std::uint64_t& digits) {
  static constexpr std::uint64_t eight_powers[] = {1,      10,      100,      1000,     10000,
                                                   100000, 1000000, 10000000, 100000000};
  int count = 0;
  if (std::endian::native == std::endian::little && end - p >= 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    // Each digit becomes its value; a byte that is not a digit gets its top bit set (and may
    // disturb only the bytes after it, which are not read).
    std::uint64_t values = chunk - 0x3030'3030'3030'3030;
    std::uint64_t not_digits = (values | (values + 0x7676'7676'7676'7676)) & 0x8080'8080'8080'8080;
    int n = not_digits ? std::countr_zero(not_digits) / 8 : 8;
    if (n == 0) return 0;
    // The n digits as an eight-digit number with leading zeros, first in the lowest byte; then
    // pairs, fours and the eight combined.
    std::uint64_t v = values << (8 * (8 - n));
    v = (v & 0x0F0F'0F0F'0F0F'0F0F) * 2561 >> 8;
    v = (v & 0x00FF'00FF'00FF'00FF) * 6553601 >> 16;
    v = (v & 0x0000'FFFF'0000'FFFF) * 42949672960001 >> 32;
    digits = digits * eight_powers[n] + static_cast<std::uint32_t>(v);
    p += n;
    count = n;
    if (n < 8) return count;
  }
  for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++count)
    digits = digits * 10 + static_cast<unsigned>(*p - '0');
  return count;
}

}  // namespace facetor
