// Fuzz target: fast_float, which reads doubles where the library cannot, against the
// library's from_chars.
// Properties: for every token (the fuzz bytes cut at the separator, and the "%g" text of every
// 8-byte window read as a double, of the fixed-notation range and as a float), fast_float stops
// where from_chars stops, with the same error (out of range too) and the same bits, -0 too.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "common/compat.hpp"
#include "core/printf_g.hpp"
#include "fuzz_support.hpp"

using namespace facetor;

namespace {

// The shortest text that reads back as `value`, so that values one bit apart show apart.
std::string exact(double value) {
  char text[32];
  return std::string(text, compat::to_chars(text, text + sizeof text, value).ptr);
}

void check(std::string_view token) {
  double plain = 0;
  auto [end, error] = compat::from_chars(token.data(), token.data() + token.size(), plain);

  // A value out of range leaves the variable as it was: both started at 0.
  double by_fast_float = 0;
  auto [fast_float_end, fast_float_error] =
      compat::fast_float_from_chars(token.data(), token.data() + token.size(), by_fast_float);
  fuzz::require(fast_float_error == error && fast_float_end == end,
                "fast_float stops where from_chars stops, with its error",
                std::to_string(end - token.data()) + " " + std::make_error_code(error).message(),
                std::to_string(fast_float_end - token.data()) + " " +
                    std::make_error_code(fast_float_error).message());
  // A NaN's payload ("nan(123)") is the library's choice.
  const bool same_nan = std::isnan(plain) && std::isnan(by_fast_float) &&
                        std::signbit(plain) == std::signbit(by_fast_float);
  fuzz::require(same_nan || compat::bit_cast<std::uint64_t>(by_fast_float) ==
                                compat::bit_cast<std::uint64_t>(plain),
                "fast_float reads what from_chars reads", exact(plain), exact(by_fast_float));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::reader in(data, size);
  while (in.size() > 0) check(in.text(fuzz::text_separator));
  for (std::size_t i = 0; i + sizeof(double) <= size; i += sizeof(double)) {
    std::uint64_t bits;
    std::memcpy(&bits, data + i, sizeof bits);
    // A binary exponent from 2^-20 to 2^24 too: where "%g" writes fixed notation.
    std::uint64_t small = (bits & 0x800F'FFFF'FFFF'FFFF) | (1023 - 20 + (bits >> 52) % 45) << 52;
    float low_half = compat::bit_cast<float>(static_cast<std::uint32_t>(bits));
    for (double value : {compat::bit_cast<double>(bits), compat::bit_cast<double>(small),
                         static_cast<double>(low_half)})
      check(printf_g(value));
  }
  return 0;
}
