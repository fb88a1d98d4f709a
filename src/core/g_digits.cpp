#include "core/g_digits.hpp"

namespace facetor {

char* write_g_exponent_form(char* out, std::uint32_t digits, int exponent) {
  // d.ddddd, less the trailing zeros and no bare point, then e, the sign and two exponent
  // digits: two stores of eight bytes whatever the length.
  std::uint64_t values = eight_digit_values(digits);
  int decimals = 5 - std::countl_zero(values) / 8;
  std::uint64_t six = (values >> 16) + 0x0000'3030'3030'3030;
  std::uint64_t head = (six & 0xff) | std::uint64_t{'.'} << 8 | (six & ~std::uint64_t{0xff}) << 8;
  int length = decimals > 0 ? 2 + decimals : 1;
  std::uint32_t magnitude = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
  // The exponent's two digits are the last two of eight.
  std::uint64_t exponent_digits = (eight_digit_values(magnitude) >> 48) + 0x3030;
  std::uint64_t tail =
      std::uint64_t{'e'} | std::uint64_t(exponent < 0 ? '-' : '+') << 8 | exponent_digits << 16;
  std::memcpy(out, &head, 8);
  std::memcpy(out + length, &tail, 8);
  return out + length + 4;
}

}  // namespace facetor
