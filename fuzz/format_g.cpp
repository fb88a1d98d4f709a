// Fuzz target: the converter's coordinate writer, format_g, against printf("%g").
// Property: for every double (raw bit patterns, the fixed-notation range, decimals next to a
// rounding tie) and every float widened to double as binary STL gives them, format_g writes
// exactly the text printf("%g") writes: in 17 bytes of room, where the hand-written fast path
// runs, and in the room the text needs, where the general formatter runs; a byte less is
// refused.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <system_error>

#include "common/compat.hpp"
#include "core/format_g.hpp"
#include "core/printf_g.hpp"
#include "fuzz_support.hpp"

using namespace facetor;

namespace {

// format_g's text for `value` in `room` bytes, or "(no room)".
std::string_view formatted(std::span<char> room, double value) {
  auto [end, error] = format_g(room.data(), room.data() + room.size(), value);
  return error == std::errc() ? std::string_view(room.data(), std::size_t(end - room.data()))
                              : "(no room)";
}

void check(double value) {
  const std::string expected = printf_g(value);
  // 17 bytes: the least room the hand-written fast path takes, so that the sanitizer sees any
  // store past it.
  char roomy[17];
  fuzz::require(formatted(roomy, value) == expected, "format_g writes what printf(\"%g\") writes",
                expected, formatted(roomy, value));
  // Exactly the room the text needs, which the general formatter serves; a byte less is refused.
  // The byte after the room must stay as it was.
  char tight[17];
  std::memset(tight, '#', sizeof tight);
  std::span<char> room(tight, expected.size());
  fuzz::require(formatted(room, value) == expected && tight[expected.size()] == '#',
                "format_g in the room the text needs writes the text and no more", expected,
                std::string_view(tight, sizeof tight));
  fuzz::require(formatted(room.first(room.size() - 1), value) == "(no room)",
                "format_g refuses a room one byte short", expected,
                formatted(room.first(room.size() - 1), value));
}

// The window's bits again with a binary exponent from 2^-20 to 2^24: the range where "%g"
// writes fixed notation, which random bit patterns reach only once in sixty.
double with_small_exponent(std::uint64_t bits) {
  std::uint64_t exponent = 1023 - 20 + (bits >> 52) % 45;
  return compat::bit_cast<double>((bits & 0x800F'FFFF'FFFF'FFFF) | exponent << 52);
}

// A decimal of seven significant digits times a power of ten, read as strtod reads it: when
// the seventh digit is 5 the value sits next to a rounding tie of the six digits "%g" keeps.
double seven_digits(std::uint64_t bits) {
  char text[32];
  std::snprintf(text, sizeof text, "%07llue%d", static_cast<unsigned long long>(bits % 10'000'000),
                static_cast<int>((bits >> 40) % 40) - 26);
  return std::strtod(text, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every 8-byte window as a double, as a double of the fixed-notation range and as a decimal
  // near a tie, and every 4-byte window as a float: raw bit patterns give infinities, NaNs and
  // subnormals as well.
  for (std::size_t i = 0; i + sizeof(double) <= size; i += sizeof(double)) {
    std::uint64_t bits;
    std::memcpy(&bits, data + i, sizeof bits);
    check(compat::bit_cast<double>(bits));
    check(with_small_exponent(bits));
    check(seven_digits(bits));
  }
  for (std::size_t i = 0; i + sizeof(float) <= size; i += sizeof(float)) {
    float value;
    std::memcpy(&value, data + i, sizeof value);
    check(value);
  }
  return 0;
}
