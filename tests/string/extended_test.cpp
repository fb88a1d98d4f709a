// The 64-bit-significand arithmetic: its rounding edges as fixed rows that hold on every
// platform, and, where long double is the x86 extended type, agreement with it on random
// operands spread over the cases (cancellation, far-apart exponents, ties).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "common/compat.hpp"
#include "string/extended.hpp"

using namespace facetor;
using extended::number;

namespace {

// Checks software arithmetic on numbers held as a sign, a 64-bit significand and a power of two,
// the value being significand * 2^exponent. Nonzero operands keep the top significand bit set, and
// zero is a significand of 0 with its own sign. Fixed rows pin down ties, carries, signed zeros
// and the limits of double. Random operands are then run through both this code and the native
// long double, with from_long_double and to_long_double translating between the two forms; that
// part is skipped where long double does not have 64 significand bits.
constexpr std::uint64_t top = std::uint64_t{1} << 63;
constexpr std::uint64_t all_ones = ~std::uint64_t{0};

// 2^63 * 2^-63 = 1.
const number one = {false, top, -63};

std::string describe(number n) {
  char text[64];
  std::snprintf(text, sizeof text, "%s0x%016llx * 2^%d", n.negative ? "-" : "",
                static_cast<unsigned long long>(n.significand), n.exponent);
  return text;
}

struct operation_row {
  number a, b, expected;
  const char* why;
};

TEST(Extended, AddRoundsToNearestEvenAt64Bits) {
  // With exponent 1 neighbouring values lie 2 apart. In the second row top + 1 stands for 2^64 +
  // 2, so adding 1 lands midway between top + 1 and top + 2, and the even top + 2 wins. In the
  // cancellation row only -5 * 2^-63 is left, which is shifted up by 61 bits to set the top bit
  // again, giving exponent -124.
  const operation_row rows[] = {
      {{false, top, 1}, one, {false, top, 1}, "2^64 + 1 is a tie: the even 2^64"},
      {{false, top + 1, 1}, one, {false, top + 2, 1}, "2^64 + 3 is a tie: the even 2^64 + 4"},
      {{false, all_ones, -1}, one, {false, top, 0}, "2^63 - 0.5 + 1 crosses into whole steps"},
      {{false, all_ones - 2, -1}, one, {false, all_ones, -1}, "2^63 - 1.5 + 1 is exact"},
      {{true, top, 1}, one, {true, all_ones, 0}, "-2^64 + 1 needs all 64 bits, exactly"},
      {one, {false, top, -127}, one, "1 + 2^-64 is a tie: the even 1"},
      {one, {false, top + 1, -127}, {false, top + 1, -63}, "just above the tie: rounds up"},
      {one, {true, top, -128}, one, "1 - 2^-65 is a tie below one: the even 1"},
      {one, {true, top + 1, -128}, {false, all_ones, -64}, "just beyond the tie: rounds down"},
      {{false, top, -62}, {true, top, -62}, {}, "x + -x is +0"},
      {{true, 0, 0}, {true, 0, 0}, {true, 0, 0}, "-0 + -0 is -0"},
      {{true, 0, 0}, one, one, "-0 + 1"},
      {{false, top, 1000}, one, {false, top, 1000}, "far apart: the smaller one vanishes"},
      {{true, top + 5, -63}, {false, top, -63}, {true, 0xa000000000000000, -124}, "cancellation"},
  };
  for (const operation_row& r : rows) {
    EXPECT_TRUE(extended::same(extended::add(r.a, r.b), r.expected))
        << r.why << ": " << describe(extended::add(r.a, r.b));
    // Neither the rounding nor the sign of a zero may depend on the order of the operands.
    EXPECT_TRUE(extended::same(extended::add(r.b, r.a), r.expected)) << r.why << ", swapped";
  }
}

TEST(Extended, MultiplyRoundsToNearestEvenAt64Bits) {
  // (2^63 + 2^62) * 2^-62 = 2 + 1.
  const number three = {false, top | top >> 1, -62};
  // In the tie row (2^63 + 1) * 3 needs 65 bits. Halved to fit, it is 0xc000000000000001 and a
  // half, so it goes to the even ...02 and the exponent rises to 1.
  const operation_row rows[] = {
      {{false, all_ones, -64}, three, {false, 0xbfffffffffffffff, -62}, "rounds down"},
      {{false, top + 1, 0}, three, {false, 0xc000000000000002, 1}, "a tie: to even, up"},
      {{false, all_ones, 0}, {false, all_ones, 0}, {false, all_ones - 1, 64}, "the largest"},
      {{true, top, -63}, {false, 0, 0}, {true, 0, 0}, "-1 x 0 is -0"},
      {{true, top, 5000}, {true, top, 5000}, {false, top, 10063}, "no overflow"},
  };
  for (const operation_row& r : rows) {
    EXPECT_TRUE(extended::same(extended::multiply(r.a, r.b), r.expected))
        << r.why << ": " << describe(extended::multiply(r.a, r.b));
  }
}

TEST(Extended, ConvertsFromAndToDouble) {
  struct row {
    number n;
    double expected;
    const char* why;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // A double keeps 53 of the 64 bits, so in the normal range the low 11 are rounded away and 1024
  // is exactly half a step. Subnormals keep fewer bits, which moves the tie: 2^63 * 2^-1138 is
  // 2^-1075, half of the smallest one.
  const row rows[] = {
      {{false, top + 1024, -10}, 0x1p53, "2^53 + 1 is a tie: the even 2^53"},
      {{false, top + 3 * 1024, -10}, 0x1.0000000000002p53, "2^53 + 3 is a tie: 2^53 + 4"},
      {{false, top + 1025, -10}, 0x1.0000000000001p53, "just above the tie"},
      {{false, top, -1137}, 0x1p-1074, "the smallest subnormal"},
      {{false, top, -1138}, 0.0, "half of it is a tie: the even 0"},
      {{false, top + 1, -1138}, 0x1p-1074, "just above half of it"},
      {{false, top | top >> 1, -1137}, 0x1p-1073, "1.5 subnormal steps: the even 2"},
      {{false, top, -1200}, 0.0, "far below the subnormals"},
      {{false, all_ones, 960}, inf, "above the largest double by more than half a step"},
      {{true, 0, 0}, -0.0, "-0"},
  };
  for (const row& r : rows) {
    const double d = extended::to_double(r.n);
    EXPECT_EQ(d, r.expected) << r.why;
    // 0.0 == -0.0 holds, so the comparison above cannot see a lost sign.
    EXPECT_EQ(std::signbit(d), std::signbit(r.expected)) << r.why;
  }
  for (double d : {1.0, -0.1, 0x1p-1074, -0x1.fffffffffffffp1023, 0x1p64, -0.0}) {
    EXPECT_EQ(extended::from_double(d).negative, std::signbit(d)) << d;
    EXPECT_EQ(extended::to_double(extended::from_double(d)), d) << d;
  }
}

TEST(Extended, ComparesAndTruncates) {
  // 2^53 + 1 has no double of its own and would round to 2^53, so a comparison made through double
  // would wrongly call the two equal.
  const number two_53_plus_1 = {false, top + 1024, -10};
  EXPECT_FALSE(extended::at_most(two_53_plus_1, extended::from_double(0x1p53)));
  EXPECT_TRUE(extended::at_most(extended::from_double(0x1p53), two_53_plus_1));
  EXPECT_TRUE(extended::at_most({true, 0, 0}, {}));
  EXPECT_TRUE(extended::at_most({}, {true, 0, 0}));
  EXPECT_TRUE(extended::at_most(extended::from_double(-2.0), extended::from_double(-1.5)));
  EXPECT_FALSE(extended::at_most(extended::from_double(-1.5), extended::from_double(-2.0)));
  EXPECT_TRUE(extended::at_most(extended::from_double(-1e300), extended::from_double(1e-300)));
  EXPECT_FALSE(extended::at_most(extended::from_double(1e-300), {}));

  EXPECT_EQ(extended::truncate(extended::from_double(9.99)), 9);
  EXPECT_EQ(extended::truncate(extended::from_double(-9.99)), -9);
  EXPECT_EQ(extended::truncate(extended::from_double(0.5)), 0);
  EXPECT_EQ(extended::truncate({false, top, -200}), 0);
  EXPECT_EQ(extended::truncate({}), 0);
}

TEST(Extended, MultiplyWideGivesBothWords) {
  struct row {
    std::uint64_t a, b, high, low;
  };
  // The first row is (2^64 - 1)^2 = 2^128 - 2^65 + 1, hence a high word of 2^64 - 2 and a low word
  // of 1. The last two rows sit on either side of the point where the product of two 32-bit halves
  // spills into the high word.
  const row rows[] = {
      {all_ones, all_ones, all_ones - 1, 1},
      {all_ones, 1, 0, all_ones},
      {top, 2, 1, 0},
      {0x123456789abcdef0, 0, 0, 0},
      {0xffffffff, 0xffffffff, 0, 0xfffffffe00000001},
      {0x100000000, 0x100000000, 1, 0},
  };
  for (const row& r : rows) {
    const extended::wide product = extended::multiply_wide(r.a, r.b);
    EXPECT_EQ(product.high, r.high) << std::hex << r.a << " x " << r.b;
    EXPECT_EQ(product.low, r.low) << std::hex << r.a << " x " << r.b;
  }
#ifdef __SIZEOF_INT128__
  // The compiler's own 128-bit product as the reference, which matters in FACETOR_PORTABLE
  // builds, where multiply_wide is the plain version.
  __extension__ typedef unsigned __int128 u128;
  std::mt19937_64 random(15);
  for (int i = 0; i < 100000; ++i) {
    // The random shifts spread the operands over all bit lengths; unshifted ones would nearly all
    // be close to 64 bits long.
    const std::uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
    const extended::wide product = extended::multiply_wide(a, b);
    const u128 expected = u128{a} * b;
    ASSERT_EQ(product.high, static_cast<std::uint64_t>(expected >> 64)) << a << " x " << b;
    ASSERT_EQ(product.low, static_cast<std::uint64_t>(expected)) << a << " x " << b;
  }
#endif
}

// --- Agreement with the x86 extended type ---------------------------------------------------

number from_long_double(long double v) {
  // Zero is handled apart because frexp would leave it with exponent -64 here, and v < 0 is false
  // for -0.
  if (v == 0) return {std::signbit(v), 0, 0};
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(v), &exponent);
  // The fraction lies in [0.5, 1), so scaling by 2^64 gives an integer with its top bit set. For
  // 1.0 the fraction is 0.5 and the exponent 1, which yields 2^63 and -63, the same as one.
  return {v < 0, static_cast<std::uint64_t>(std::ldexp(fraction, 64)), exponent - 64};
}

// Random operands: significands whose low bits are often all ones or all zeros (ties and
// carries), exponents near each other (cancellation) or far apart (sticky bits).
struct operands {
  std::mt19937_64 random{64};
  std::uint64_t significand() {
    std::uint64_t s = random() | top;
    const int low = static_cast<int>(random() % 70);
    // With low below 63 the mask reaches bit 61 at most, so clearing bits never touches the top
    // bit, and the shift below stays within the word.
    if (low < 63 && random() % 3 == 0) {
      const std::uint64_t mask = (std::uint64_t{1} << low) - 1;
      s = random() % 2 == 0 ? (s | mask) : (s & ~mask);
    }
    return s;
  }
  int exponent(int near) {
    const int spread[] = {2, 8, 70, 140};
    const int s = spread[random() % 4];
    // The remainder runs from 0 to 2 * s, so the result is within s of near on either side; s = 2
    // gives near - 2 to near + 2. The cast comes before the subtraction to keep the arithmetic
    // signed.
    return near + static_cast<int>(random() % (2 * s + 1)) - s;
  }
  number next(int near) {
    return {random() % 2 == 0, random() % 50 == 0 ? 0 : significand(), exponent(near)};
  }
};

long double to_long_double(number n) {
  const long double magnitude = std::ldexp(static_cast<long double>(n.significand), n.exponent);
  return n.negative ? -magnitude : magnitude;
}

TEST(Extended, AgreesWithTheX86ExtendedType) {
  if (std::numeric_limits<long double>::digits != 64)
    GTEST_SKIP() << "long double is not the x86 extended type here; the fixed rows still apply";
  operands draw;
  for (int i = 0; i < 200000; ++i) {
    // b is drawn around a's exponent, so their distance follows the chosen spread. The exponents
    // stay within a few hundred of zero, far inside the long double range, so the reference
    // results neither overflow nor underflow.
    number a = draw.next(-60), b = draw.next(a.exponent);
    // from_long_double gives zeros exponent 0, so zero operands are brought to the same form.
    if (a.significand == 0) a.exponent = 0;
    if (b.significand == 0) b.exponent = 0;
    const long double x = to_long_double(a), y = to_long_double(b);
    ASSERT_TRUE(extended::same(extended::add(a, b), from_long_double(x + y)))
        << describe(a) << " + " << describe(b) << " = " << describe(extended::add(a, b));
    ASSERT_TRUE(extended::same(extended::multiply(a, b), from_long_double(x * y)))
        << describe(a) << " x " << describe(b) << " = " << describe(extended::multiply(a, b));
    ASSERT_EQ(extended::at_most(a, b), x <= y) << describe(a) << " <= " << describe(b);
    ASSERT_EQ(extended::to_double(a), static_cast<double>(x)) << describe(a);
    // Lowering the exponent by 1000 puts the values around the bottom of the double range, where
    // results are normal, subnormal or zero.
    const double d = extended::to_double({a.negative, a.significand, a.exponent - 1000});
    // ldexp is exact here because long double reaches much further down, so the cast rounds just
    // once.
    const double expected = static_cast<double>(std::ldexp(x, -1000));  // subnormals too
    // Comparing bits also tells -0 from 0.
    ASSERT_EQ(compat::bit_cast<std::uint64_t>(d), compat::bit_cast<std::uint64_t>(expected))
        << describe(a) << " x 2^-1000";
  }
}

}  // namespace
