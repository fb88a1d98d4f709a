// Arithmetic with a 64-bit significand, rounded to nearest with ties to even after every
// operation, as the x86 extended type rounds. Ranges, short decimals and digit groups are
// defined by this arithmetic at their rounding edges, so it is carried in integers here rather
// than in long double, whose width differs between platforms (53, 64 or 113 bits). Private
// to the module, but for the product of two words, which the converter's number writer uses
// too.
#pragma once

#include <cstdint>

namespace facetor {

namespace extended {

// --- The product of two words ----------------------------------------------------------------

struct wide {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

// a x b exactly. Through the compiler's 128-bit integers where it has them, unless
// FACETOR_PORTABLE asks for the plain version everywhere, which every build can then test.
inline wide multiply_wide(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(FACETOR_PORTABLE)
  __extension__ typedef unsigned __int128 u128;  // __extension__: no -Wpedantic warning
  const u128 product = u128{a} * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
  // Four products of 32-bit halves. The middle sum is at most (2^32 - 1)^2 + 2 (2^32 - 1),
  // which is 2^64 - 1: it cannot overflow.
  const std::uint64_t a_low = a & 0xffffffff, a_high = a >> 32;
  const std::uint64_t b_low = b & 0xffffffff, b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t low_high = a_low * b_high;
  const std::uint64_t middle = (low_low >> 32) + (high_low & 0xffffffff) + low_high;
  return {a_high * b_high + (high_low >> 32) + (middle >> 32),
          (middle << 32) | (low_low & 0xffffffff)};
#endif
}

// (-1)^negative x significand x 2^exponent. The significand's top bit is set, or the whole
// significand is 0 for a zero (which keeps its sign). The exponent is not bounded: no value
// overflows or becomes subnormal.
struct number {
  bool negative = false;
  std::uint64_t significand = 0;
  int exponent = 0;
};

// --- Conversions -----------------------------------------------------------------------------

// `value` exactly; it must be finite.
number from_double(double value);
// The double nearest `value`, ties to even (subnormals and infinities included).
double to_double(number value);
// The integer part of `value` (rounded toward zero); `value` must be below 2^63 in magnitude.
std::int64_t truncate(number value);

// --- Arithmetic, each result rounded to 64 significant bits ----------------------------------

number add(number a, number b);
number multiply(number a, number b);

// --- Comparison ------------------------------------------------------------------------------

// a <= b; zeros of either sign are equal.
bool at_most(number a, number b);
// The same value, bit for bit (a zero's sign included).
constexpr bool same(number a, number b) {
  return a.negative == b.negative && a.significand == b.significand && a.exponent == b.exponent;
}

}  // namespace extended

}  // namespace facetor
