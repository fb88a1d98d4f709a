// Arithmetic with a 64-bit significand in integers, rounded to nearest with ties to even.
#include "string/extended.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace facetor::extended {

namespace {

bool is_zero(wide w) { return w.high == 0 && w.low == 0; }

int bit_width(wide w) { return w.high != 0 ? 64 + std::bit_width(w.high) : std::bit_width(w.low); }

wide plus(wide a, wide b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

// a - b for a >= b.
wide minus(wide a, wide b) { return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low}; }

// w shifted right by `shift` bits, with every bit shifted out folded into the lowest bit that
// stays (a "sticky" bit): enough for a rounding made at least two bits higher up to come out
// as it would from the exact value, which lies strictly between the same two multiples of 2.
wide shift_right_sticky(wide w, int shift) {
  if (shift <= 0) return w;
  std::uint64_t lost;
  if (shift < 64) {
    lost = w.low << (64 - shift);
    w = {w.high >> shift, w.low >> shift | w.high << (64 - shift)};
  } else if (shift == 64) {
    lost = w.low;
    w = {0, w.high};
  } else if (shift < 128) {
    lost = w.low | w.high << (128 - shift);
    w = {0, w.high >> (shift - 64)};
  } else {
    lost = w.low | w.high;
    w = {0, 0};
  }
  w.low |= lost != 0 ? 1 : 0;
  return w;
}

// (-1)^negative x w x 2^exponent rounded to 64 significant bits; w is not 0.
number round_to_number(bool negative, wide w, int exponent) {
  const int width = bit_width(w);
  if (width <= 64) return {negative, w.low << (64 - width), exponent - (64 - width)};
  const int drop = width - 64;  // 1 to 64
  std::uint64_t kept = drop == 64 ? w.high : w.low >> drop | w.high << (64 - drop);
  const std::uint64_t rest = drop == 64 ? w.low : w.low & ((std::uint64_t{1} << drop) - 1);
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) {
    ++kept;
    if (kept == 0) return {negative, std::uint64_t{1} << 63, exponent + drop + 1};
  }
  return {negative, kept, exponent + drop};
}

// |a| < |b|.
bool smaller_magnitude(number a, number b) {
  if (a.significand == 0 || b.significand == 0) return b.significand != 0;
  return a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
}

int sign(number a) { return a.significand == 0 ? 0 : a.negative ? -1 : 1; }

}  // namespace

number from_double(double value) {
  if (value == 0.0) return {std::signbit(value), 0, 0};
  int exponent = 0;
  // frexp gives a fraction of 0.5 up to 1, so times 2^64 its top bit is bit 63.
  const double fraction = std::frexp(std::fabs(value), &exponent);
  return {value < 0.0, static_cast<std::uint64_t>(std::ldexp(fraction, 64)), exponent - 64};
}

double to_double(number value) {
  if (value.significand == 0) return value.negative ? -0.0 : 0.0;
  // A double keeps 53 bits from its top bit down, but no bit below 2^-1074 (subnormals).
  const int top = value.exponent + 63;
  const int drop = std::max(top - 52, -1074) - value.exponent;  // 11 or more
  std::uint64_t kept = 0;
  if (drop < 64) {
    kept = value.significand >> drop;
    const std::uint64_t rest = value.significand & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  } else if (drop == 64) {
    kept = value.significand > std::uint64_t{1} << 63 ? 1 : 0;  // a tie goes to the even 0
  }
  // At most 2^53, so exact as a double; ldexp scales it exactly or overflows to infinity.
  const double magnitude = std::ldexp(static_cast<double>(kept), value.exponent + drop);
  return value.negative ? -magnitude : magnitude;
}

std::int64_t truncate(number value) {
  const std::uint64_t magnitude = value.exponent <= -64 ? 0 : value.significand >> -value.exponent;
  return value.negative ? -static_cast<std::int64_t>(magnitude)
                        : static_cast<std::int64_t>(magnitude);
}

number add(number a, number b) {
  if (a.significand == 0 && b.significand == 0) return {a.negative && b.negative, 0, 0};
  if (b.significand == 0) return a;
  if (a.significand == 0) return b;
  if (smaller_magnitude(a, b)) std::swap(a, b);
  // The larger significand goes to bits 62 to 125: a carry has room above it, and 62 bits
  // below it keep the smaller term exact unless it lies so far down that only its sticky bit
  // can matter (the result then keeps a top bit at 124 or higher and rounds at bit 61 or up).
  const wide larger = {a.significand >> 2, a.significand << 62};
  const wide smaller =
      shift_right_sticky({b.significand >> 2, b.significand << 62}, a.exponent - b.exponent);
  const int exponent = a.exponent - 62;
  if (a.negative == b.negative) return round_to_number(a.negative, plus(larger, smaller), exponent);
  const wide difference = minus(larger, smaller);
  if (is_zero(difference)) return {};  // x + -x is +0
  return round_to_number(a.negative, difference, exponent);
}

number multiply(number a, number b) {
  const bool negative = a.negative != b.negative;
  if (a.significand == 0 || b.significand == 0) return {negative, 0, 0};
  return round_to_number(negative, multiply_wide(a.significand, b.significand),
                         a.exponent + b.exponent);
}

bool at_most(number a, number b) {
  if (sign(a) != sign(b)) return sign(a) < sign(b);
  if (sign(a) == 0) return true;
  return a.negative ? !smaller_magnitude(a, b) : !smaller_magnitude(b, a);
}

}  // namespace facetor::extended
