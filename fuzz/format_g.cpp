// Fuzz target: the converter's coordinate writer, format_g, against printf("%g").
// Property: for every double, and every float widened to double as binary STL gives them,
// format_g writes exactly the text printf("%g") writes, within the 16 bytes it promises to need.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "format_g.hpp"
#include "fuzz_support.hpp"

namespace {

void check(double value) {
  char expected[32];
  int length = std::snprintf(expected, sizeof expected, "%g", value);
  char actual[16];
  auto [end, error] = format_g(actual, actual + sizeof actual, value);
  std::string_view written =
      error == std::errc() ? std::string_view(actual, std::size_t(end - actual)) : "(no room)";
  fuzz::require(written == std::string_view(expected, std::size_t(length)),
                "format_g writes what printf(\"%g\") writes", expected, written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every 8-byte window as a double and every 4-byte window as a float: raw bit patterns give
  // infinities, NaNs and subnormals as well as values at rounding ties.
  for (std::size_t i = 0; i + sizeof(double) <= size; i += sizeof(double)) {
    double value;
    std::memcpy(&value, data + i, sizeof value);
    check(value);
  }
  for (std::size_t i = 0; i + sizeof(float) <= size; i += sizeof(float)) {
    float value;
    std::memcpy(&value, data + i, sizeof value);
    check(value);
  }
  return 0;
}
