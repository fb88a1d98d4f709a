// Fuzz target: the binary STL coordinate writer, format_float_g, against printf("%g").
// Property: for every float (raw bit patterns, and the same with a binary exponent inside the
// 64-bit fast path's range) format_float_g writes exactly the text printf("%g") writes for the
// float widened to double, in the room its fast path takes and in the 16 bytes it promises to
// need.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

#include "common/compat.hpp"
#include "core/format_g.hpp"
#include "core/printf_g.hpp"
#include "fuzz_support.hpp"

using namespace facetor;

namespace {

// In 17 bytes, the least room the fast path takes (the sanitizer sees any store past it), and
// in the 16 bytes that the formatter promises are enough, which the general path serves.
void check(float value) {
  const std::string expected = printf_g(value);
  for (std::size_t room : {17, 16}) {
    auto actual = std::make_unique<char[]>(room);
    auto [end, error] = format_float_g(actual.get(), actual.get() + room, value);
    std::string_view written = error == std::errc()
                                   ? std::string_view(actual.get(), std::size_t(end - actual.get()))
                                   : "(no room)";
    fuzz::require(written == expected, "format_float_g writes what printf(\"%g\") writes", expected,
                  written);
  }
}

// The bits again with a binary exponent from -40 to 66: the fast path's range (-36 to 63) and
// its edges, which random bit patterns reach only two times in five.
float with_fast_exponent(std::uint32_t bits) {
  std::uint32_t exponent = 127 - 40 + (bits >> 23 & 0xff) % 107;
  return compat::bit_cast<float>((bits & 0x807f'ffff) | exponent << 23);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + sizeof(float) <= size; i += sizeof(float)) {
    std::uint32_t bits;
    std::memcpy(&bits, data + i, sizeof bits);
    check(compat::bit_cast<float>(bits));
    check(with_fast_exponent(bits));
  }
  return 0;
}
