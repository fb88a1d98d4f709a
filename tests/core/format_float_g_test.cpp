// format_float_g against the C library's printf("%g") of the float widened to double, over
// tens of millions of floats in an optimised build (FACETOR_FORMAT_G_SAMPLES sets the count;
// the environment variable of the same name overrides it). bench/float_g_check compares all
// 2^32 of them.
#include "common/compat.hpp"
#include "core/format_g.hpp"
#include "core/format_samples.hpp"
#include "core/printf_g.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>

using namespace facetor;

namespace {

// Compares format_float_g with printf and with format_g for every value given; keeps the
// first mismatches to show.
struct comparison {
  std::uint64_t checked = 0;
  std::uint64_t mismatches = 0;
  std::string first_mismatches;

  void check(float value) {
    char text[32], wide[32];
    auto [end, error] = format_float_g(text, text + sizeof text, value);
    auto [wide_end, wide_error] = format_g(wide, wide + sizeof wide, value);
    std::string expected = printf_g(value);
    std::string written = error == std::errc{} ? std::string(text, end) : "error";
    ++checked;
    if (written == expected && wide_error == std::errc{} && std::string(wide, wide_end) == expected)
      return;
    if (++mismatches <= 10) {
      char bits[16];
      std::snprintf(bits, sizeof bits, "0x%08x", compat::bit_cast<std::uint32_t>(value));
      first_mismatches += std::string(bits) + ": printf \"" + expected + "\", format_float_g \"" +
                          written + "\", format_g \"" + std::string(wide, wide_end) + "\"\n";
    }
  }
};

#define EXPECT_NO_MISMATCH(c)                                                      \
  EXPECT_EQ((c).mismatches, 0u) << (c).mismatches << " of " << (c).checked << "\n" \
                                << (c).first_mismatches

TEST(FormatFloatG, WritesWhatPrintfWritesForNamedValues) {
  struct row {
    float value;
    const char* expected;
  };
  constexpr float infinity = std::numeric_limits<float>::infinity();
  const row rows[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {1.0f, "1"},
      {-337.5775f, "-337.578"},
      {0.1f, "0.1"},        // the float is 0.100000001490116...
      {0.0001f, "0.0001"},  // just above 1e-4: fixed notation
      {0.00001f, "1e-05"},
      {-1.2e-5f, "-1.2e-05"},
      {999999.0f, "999999"},
      {999999.5f, "1e+06"},   // an exact tie that rounds up out of fixed notation
      {999998.5f, "999998"},  // an exact tie goes to the even digit
      {1234567.0f, "1.23457e+06"},
      {16777216.0f, "1.67772e+07"},
      {1e19f, "1e+19"},   // the top of the integer path
      {3e-11f, "3e-11"},  // near the bottom of the 5^k path
      {1e-30f, "1e-30"},  // below it: the general path
      {std::numeric_limits<float>::max(), "3.40282e+38"},
      {std::numeric_limits<float>::min(), "1.17549e-38"},
      {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
      {infinity, "inf"},
      {-infinity, "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (const row& r : rows) {
    char text[32];
    auto [end, error] = format_float_g(text, text + sizeof text, r.value);
    ASSERT_EQ(error, std::errc{}) << r.expected;
    EXPECT_EQ(std::string(text, end), r.expected);
    EXPECT_EQ(printf_g(r.value), r.expected) << "the C library disagrees with the table";
  }
}

TEST(FormatFloatG, MatchesPrintfOnRandomFloats) {
  // Half the samples are any bit pattern, half have a binary exponent from -40 to 66, the
  // range of the fast path and a little beyond either end.
  std::mt19937_64 random(4);
  comparison c;
  std::uint64_t count = format_sample_count() / 2;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t draw = random();
    auto bits = static_cast<std::uint32_t>(draw);
    if (draw >> 63) {
      std::uint32_t exponent = 127 - 40 + static_cast<std::uint32_t>(draw >> 32) % 107;
      bits = (bits & 0x807f'ffff) | exponent << 23;
    }
    c.check(compat::bit_cast<float>(bits));
  }
  EXPECT_NO_MISMATCH(c);
}

TEST(FormatFloatG, MatchesPrintfOnEveryFloatNearPowersOfTenAndRoundingEdges) {
  // Around each power of ten the decimal exponent changes, and around 9.999995 times it six
  // digits round up into the next one: the 2000 floats on either side of both.
  comparison c;
  for (int p = -46; p <= 38; ++p) {
    for (double mantissa : {1.0, 9.999995}) {
      float centre = static_cast<float>(mantissa * std::pow(10.0, p));
      std::uint32_t bits = compat::bit_cast<std::uint32_t>(centre);
      for (std::uint32_t b = bits < 2000 ? 0 : bits - 2000; b <= bits + 2000; ++b) {
        if (b >= 0x7f80'0000) break;  // past the largest float
        c.check(compat::bit_cast<float>(b));
        c.check(-compat::bit_cast<float>(b));
      }
    }
  }
  EXPECT_NO_MISMATCH(c);
}

TEST(FormatFloatG, NeverWritesPastItsRoom) {
  // The longest texts ("-1.17549e-38"), the infinities and NaNs of either sign among them.
  constexpr float infinity = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.0f,
                          -0.0f,
                          1.0f,
                          -123456.0f,
                          -0.000123457f,
                          -1.5e-30f,
                          1e30f,
                          999999.5f,
                          -1.0e-5f,
                          12345.6f,
                          infinity,
                          -infinity,
                          nan,
                          -nan,
                          -FLT_MIN,
                          -0x1p-149f,
                          -std::numeric_limits<float>::signaling_NaN()};
  for (float value : values) {
    std::string expected = printf_g(value);
    for (std::size_t room = 0; room <= 24; ++room) {
      auto buffer = std::make_unique<char[]>(room);
      auto [end, error] = format_float_g(buffer.get(), buffer.get() + room, value);
      if (room >= expected.size()) {
        ASSERT_EQ(error, std::errc{}) << expected << " in " << room;
        EXPECT_EQ(std::string(buffer.get(), end), expected) << "room " << room;
      } else {
        EXPECT_EQ(error, std::errc::value_too_large) << expected << " in " << room;
      }
    }
  }
}

}  // namespace
