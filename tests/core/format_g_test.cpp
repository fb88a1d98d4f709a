// format_g against the C library's printf("%g"), the definition it must match, over tens of
// millions of doubles in an optimised build (FACETOR_FORMAT_G_SAMPLES sets the count; the
// environment variable of the same name overrides it).
#include "core/format_g.hpp"
#include "common/compat.hpp"
#include "core/format_samples.hpp"
#include "core/printf_g.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

using namespace facetor;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Compares format_g with printf for every value given; keeps the first mismatches to show.
struct comparison {
  std::uint64_t checked = 0;
  std::uint64_t mismatches = 0;
  std::string first_mismatches;

  void check(double value) {
    char text[32];
    auto [end, error] = format_g(text, text + sizeof text, value);
    std::string expected = printf_g(value);
    ++checked;
    if (error == std::errc{} && std::string_view(text, end - text) == expected) return;
    if (++mismatches <= 10) {
      char hex[40];
      std::snprintf(hex, sizeof hex, "%a", value);
      first_mismatches += std::string(hex) + ": printf \"" + expected + "\", format_g \"" +
                          (error == std::errc{} ? std::string(text, end) : "error") + "\"\n";
    }
  }
  // The value and the doubles just below and above it.
  void check_with_neighbours(double value) {
    check(value);
    check(std::nextafter(value, -infinity));
    check(std::nextafter(value, infinity));
  }
};

#define EXPECT_NO_MISMATCH(c)                                                      \
  EXPECT_EQ((c).mismatches, 0u) << (c).mismatches << " of " << (c).checked << "\n" \
                                << (c).first_mismatches

TEST(FormatG, WritesWhatPrintfWritesForNamedValues) {
  struct row {
    double value;
    const char* expected;
  };
  const row rows[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {0.1234567, "0.123457"},
      {-0.000012, "-1.2e-05"},
      {2.5e6, "2.5e+06"},
      {999999.0, "999999"},
      {999999.5, "1e+06"},   // rounds up out of fixed notation
      {999998.5, "999998"},  // an exact tie goes to the even digit
      {123456.5, "123456"},
      {123457.5, "123458"},
      {0.0001, "0.0001"},
      {0.00009999995, "0.0001"},  // rounds up into fixed notation
      {0.0000999999, "9.99999e-05"},
      {100000.0, "100000"},
      {12345.25, "12345.2"},
      {12345.75, "12345.8"},
      {infinity, "inf"},
      {-infinity, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::numeric_limits<double>::max(), "1.79769e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
  };
  for (const row& r : rows) {
    char text[32];
    auto [end, error] = format_g(text, text + sizeof text, r.value);
    ASSERT_EQ(error, std::errc{}) << r.expected;
    EXPECT_EQ(std::string(text, end), r.expected);
    EXPECT_EQ(printf_g(r.value), r.expected) << "the C library disagrees with the table";
  }
}

TEST(FormatG, MatchesPrintfOnRandomBitPatterns) {
  std::mt19937_64 random(1);
  comparison c;
  std::uint64_t count = format_sample_count() / 3;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t bits = random();
    // Every other value has its exponent near the fixed-notation range, where the fast path
    // works; the others land anywhere, mostly far outside it.
    if (i % 2 == 0) {
      std::uint64_t exponent = 1023 - 18 + (bits >> 52) % 42;
      bits = (bits & 0x800f'ffff'ffff'ffff) | exponent << 52;
    }
    c.check(compat::bit_cast<double>(bits));
  }
  EXPECT_NO_MISMATCH(c);
}

TEST(FormatG, MatchesPrintfOnDecimalValuesAndTheirNeighbours) {
  // Values with 1 to 17 significant digits as a decimal text gives them, the way coordinates
  // reach the converter; a fifth of them seven digits ending in 5, a rounding midpoint.
  std::mt19937_64 random(2);
  comparison c;
  std::uint64_t count = format_sample_count() / 9;
  for (std::uint64_t i = 0; i < count; ++i) {
    bool midpoint = i % 5 == 0;
    int digits = midpoint ? 7 : 1 + static_cast<int>(random() % 17);
    char text[40];
    char* out = text;
    if (random() & 1) *out++ = '-';
    for (int d = 0; d < digits; ++d)
      *out++ = char('0' + (d == 0 ? 1 + random() % 9 : random() % 10));
    if (midpoint) out[-1] = '5';
    // The decimal exponent of the value: mostly around the fixed range, sometimes anywhere.
    int magnitude =
        i % 4 == 0 ? -325 + static_cast<int>(random() % 634) : -7 + static_cast<int>(random() % 15);
    out += std::snprintf(out, 8, "e%d", magnitude - (digits - 1));
    double value = 0;
    compat::from_chars(text + (text[0] == '-'), out, value);
    c.check_with_neighbours(text[0] == '-' ? -value : value);
  }
  EXPECT_NO_MISMATCH(c);
}

TEST(FormatG, MatchesPrintfOnEveryExactTieOfFixedNotation) {
  // A double that lies exactly halfway between two six-digit results must round to the even
  // one. At decimal exponent e such a tie is (2n + 1) * 10^(e-5) / 2 for a six-digit n, which
  // is a double exactly when it is k * 2^(e-6) with k = (2n + 1) / 5^(5-e) an odd integer.
  // All of them are checked in an optimised build (about 1.1 million), a spread sample
  // otherwise; ties above the fixed range (exponent form) are sampled.
  comparison c;
  std::uint64_t stride =
      std::max<std::uint64_t>(1, 40'000'000 / std::max<std::uint64_t>(1, format_sample_count()));
  std::uint64_t tie_index = 0;
  std::uint64_t five_power = 1;
  for (int e = 5; e >= -4; --e, five_power *= 5) {
    std::uint64_t lowest = (200'001 + five_power - 1) / five_power;
    for (std::uint64_t k = lowest | 1; k * five_power < 2'000'000; k += 2) {
      if (tie_index++ % stride != 0) continue;
      double tie = std::ldexp(static_cast<double>(k), e - 6);
      c.check_with_neighbours(tie);
      c.check_with_neighbours(-tie);
    }
  }
  std::mt19937_64 random(3);
  std::uint64_t five_powers[13] = {1};
  for (int i = 1; i < 13; ++i) five_powers[i] = five_powers[i - 1] * 5;
  for (std::uint64_t i = 0; i < format_sample_count() / 30; ++i) {
    int e = 6 + static_cast<int>(random() % 12);  // (2n + 1) * 5^(e-5) stays below 2^53
    std::uint64_t odd = 200'001 + 2 * (random() % 900'000);
    c.check_with_neighbours(std::ldexp(static_cast<double>(odd * five_powers[e - 5]), e - 6));
  }
  EXPECT_GT(c.checked, 3000u);
  EXPECT_NO_MISMATCH(c);
}

TEST(FormatG, MatchesPrintfAtEveryPowerOfTenBoundary) {
  // Around each power of ten the decimal exponent changes, and around 9.999995 times it six
  // digits round up into the next power: the doubles nearest to both, a few steps either way.
  comparison c;
  for (int p = -324; p <= 308; ++p) {
    for (const char* mantissa : {"1", "9.999995", "9.9999949999999999", "9.99999500000000001"}) {
      char text[48];
      std::snprintf(text, sizeof text, "%se%d", mantissa, p);
      double value = 0;
      compat::from_chars(text, text + std::strlen(text), value);
      for (int step = 0; step < 4; ++step) {
        c.check_with_neighbours(value);
        c.check_with_neighbours(-value);
        value = std::nextafter(value, infinity);
      }
    }
  }
  EXPECT_NO_MISMATCH(c);
}

TEST(FormatG, NeverWritesPastItsRoom) {
  // Every capacity from none to past what the fast path wants, in a buffer of exactly that
  // size; the longest texts ("-2.22507e-308"), the infinities and NaNs of either sign (which
  // some libraries write as "-nan(ind)") among them.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -123456.0,
                           -0.000123457,
                           -1.5e-300,
                           1e300,
                           999999.5,
                           0.1234567,
                           infinity,
                           -infinity,
                           std::nan(""),
                           -std::nan(""),
                           -1.0e-5,
                           -12345.6,
                           99999.95,
                           -DBL_MIN,
                           -0x1p-1074,
                           -std::numeric_limits<double>::signaling_NaN()};
  for (double value : values) {
    std::string expected = printf_g(value);
    for (std::size_t room = 0; room <= 24; ++room) {
      auto buffer = std::make_unique<char[]>(room);
      auto [end, error] = format_g(buffer.get(), buffer.get() + room, value);
      if (room >= expected.size()) {
        ASSERT_EQ(error, std::errc{}) << expected << " in " << room;
        EXPECT_EQ(std::string(buffer.get(), end), expected) << "room " << room;
      } else {
        EXPECT_EQ(error, std::errc::value_too_large) << expected << " in " << room;
        EXPECT_EQ(end, buffer.get() + room) << expected << " in " << room;
      }
    }
  }
}

}  // namespace
