// Fuzz target: the part's fixed-point writer, format_fixed, against printf("%.*f") trimmed.
// Input: records of one byte (decimals, and which form of the value) and eight bytes (a double).
// Properties: for the double as it is, with a binary exponent inside or near the fast path's
// range, and as the double nearest to an exact or inexact tie of the decimals with its
// neighbours, format_fixed writes exactly the text of format_fixed_plain (snprintf "%.*f",
// trailing zeros and the point taken off, "-0" as "0"), which has no exponent, no trailing
// zero and no "-0"; round_fixed gives the text's value read back, +0 for zero, and two
// neighbouring doubles have the same text exactly when they have the same rounded value.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "common/compat.hpp"
#include "fuzz_support.hpp"
#include "part/fixed_number.hpp"

using namespace facetor;

namespace {

std::string written(std::to_chars_result (*write)(char*, char*, double, int), double value,
                    int decimals) {
  // A heap block of exactly the promised room: the sanitizer sees a store past it.
  auto room = std::make_unique<char[]>(fixed_room);
  auto [end, error] = write(room.get(), room.get() + fixed_room, value, decimals);
  fuzz::require(error == std::errc{}, "fixed_room is room enough");
  return std::string(room.get(), end);
}

// The text is one the library accepts: [-]digits[.digits] with no trailing zero after a
// point, and no "-0".
bool well_formed(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  if (whole.empty() || whole.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  if (point == std::string_view::npos) return true;
  std::string_view fraction = text.substr(point + 1);
  return !fraction.empty() && fraction.size() <= max_fixed_decimals &&
         fraction.find_first_not_of("0123456789") == std::string_view::npos &&
         fraction.back() != '0';
}

std::string check(double value, int decimals) {
  const std::string expected = written(format_fixed_plain, value, decimals);
  const std::string actual = written(format_fixed, value, decimals);
  fuzz::require(actual == expected, "format_fixed writes what printf(\"%.*f\") writes, trimmed",
                expected, actual);
  if (!std::isfinite(value)) return actual;
  fuzz::require(well_formed(actual) && actual != "-0", "no exponent, trailing zero or -0", "",
                actual);
  const double key = round_fixed(value, decimals);
  double read = 0;
  compat::from_chars(actual.data(), actual.data() + actual.size(), read);
  fuzz::require(compat::bit_cast<std::uint64_t>(key) == compat::bit_cast<std::uint64_t>(read),
                "round_fixed is the text's value read back (zero as +0)", actual);
  return actual;
}

// `value` and its neighbours on both sides: equal texts exactly where equal rounded values.
void check_around(double value, int decimals) {
  double previous = value;
  std::string previous_text = check(value, decimals);
  for (int step = 0; step < 4 && std::isfinite(previous); ++step) {
    double next = std::nextafter(previous, std::numeric_limits<double>::infinity());
    std::string text = check(next, decimals);
    if (std::isfinite(next))
      fuzz::require((text == previous_text) ==
                        (round_fixed(next, decimals) == round_fixed(previous, decimals)),
                    "equal texts exactly where equal rounded values", previous_text, text);
    previous = next;
    previous_text = text;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::reader in(data, size);
  while (in.size() > 0) {
    const std::uint8_t control = in.byte();
    const int decimals = control % (max_fixed_decimals + 1);
    const auto bits = in.value<std::uint64_t>();
    check_around(compat::bit_cast<double>(bits), decimals);
    // A binary exponent from -40 to 60: the fast path's range and past it.
    const std::uint64_t exponent = 1023 - 40 + (bits >> 52 & 0x7ff) % 101;
    check_around(compat::bit_cast<double>((bits & 0x800f'ffff'ffff'ffff) | exponent << 52),
                 decimals);
    // Ties: an odd number over 2^(decimals + 1), scaled by a power of two, is exactly one;
    // the double nearest to units + 1/2 over 10^decimals is next to one.
    const double odd = static_cast<double>((bits >> 12) | 1);
    const int shift = static_cast<int>(control >> 3) - (decimals + 1) - 40;
    check_around(std::nextafter(std::ldexp(odd, shift), 0.0), decimals);
    const double units = static_cast<double>(bits >> (12 + (control >> 3) % 40));
    check_around(std::nextafter((units + 0.5) / std::pow(10.0, decimals), 0.0), decimals);
  }
  return 0;
}
