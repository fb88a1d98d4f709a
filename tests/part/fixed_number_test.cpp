// The fixed-point writer of part numbers: known texts, agreement of the fast path with the
// plain printf way over many doubles (ties above all), the room it is given, and the rounded
// value as a welding key. FACETOR_FORMAT_G_SAMPLES scales the counts, as for the other
// formatters.
#include "part/fixed_number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "common/compat.hpp"

namespace facetor {
namespace {

// A thirtieth of the other formatters' count: the reference, snprintf("%.*f"), is slower.
constexpr long samples = FACETOR_FORMAT_G_SAMPLES / 30;

using writer = std::to_chars_result (*)(char*, char*, double, int);

std::string written(writer write, double value, int decimals) {
  char text[fixed_room];
  auto [end, error] = write(text, text + sizeof text, value, decimals);
  if (error != std::errc{}) return "(no room)";
  return std::string(text, end);
}

std::string fixed(double value, int decimals) { return written(format_fixed, value, decimals); }

// The fast path and the plain one write the same text; both are held to the known texts below.
void expect_same(double value, int decimals) {
  std::string plain = written(format_fixed_plain, value, decimals);
  ASSERT_EQ(fixed(value, decimals), plain)
      << "value " << value << " (bits " << std::hex << compat::bit_cast<std::uint64_t>(value)
      << std::dec << "), " << decimals << " decimals";
}

TEST(FixedNumber, KnownTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    double value;
    int decimals;
    const char* text;
    const char* why;
  };
  const row rows[] = {
      {0, 3, "0", "zero"},
      {-0.0, 3, "0", "negative zero"},
      {-0.0004, 3, "0", "a negative value that rounds to zero"},
      {-0.5, 0, "0", "a negative tie that rounds to zero"},
      {5e-324, 6, "0", "the least denormal"},
      {5e-7, 6, "0", "just below the half of the last place (the double is below 5e-7)"},
      {0.0005, 3, "0.001", "just above the half (the double is above 5e-4)"},
      {2.5, 0, "2", "an exact tie, to even"},
      {3.5, 0, "4", "an exact tie, to even"},
      {-2.5, 0, "-2", "a negative tie"},
      {0.125, 2, "0.12", "an exact tie in the decimals"},
      {0.375, 2, "0.38", "an exact tie in the decimals, up"},
      {0.0625, 3, "0.062", "an exact tie at three decimals"},
      {2.675, 2, "2.67", "below its written tie: the double is 2.67499..."},
      {4.35, 1, "4.3", "below its written tie: the double is 4.34999..."},
      {1.0005, 3, "1", "below the tie, trailing zeros and point taken off"},
      {1.1, 3, "1.1", "trailing zeros"},
      {-7.0001, 3, "-7", "negative, the fraction gone"},
      {9.9999996, 6, "10", "carried into the integer part"},
      {-0.9999996, 6, "-1", "carried, negative"},
      {0.1 + 0.2, 6, "0.3", "noise below the decimals"},
      {1234.5678, 0, "1235", "no decimals"},
      {-12.0625, 4, "-12.0625", "every decimal kept"},
      {123456.123456, 6, "123456.123456", "six decimals"},
      {1e15, 0, "1000000000000000", "the fast path's top"},
      {1e15, 3, "1000000000000000", "past the fast path"},
      {inf, 3, "inf", "infinity as printf writes it"},
      {-inf, 0, "-inf", "negative infinity"},
      {std::nan(""), 2, "nan", "NaN"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(fixed(r.value, r.decimals), r.text) << r.why;
    EXPECT_EQ(written(format_fixed_plain, r.value, r.decimals), r.text) << r.why;
  }
}

// Every double whose magnitude times 10^d is an odd multiple of 1/2 is an exact tie: odd/2^(d+1)
// scaled by 2^k is one for every k >= 0 while the product stays exact. With their neighbours,
// and the neighbours of the doubles nearest to inexact ties, they are where the rounding of the
// fast path could go wrong.
TEST(FixedNumber, TiesAndTheirNeighboursAgreeWithPrintf) {
  std::mt19937_64 random(1);
  for (long i = 0; i < samples / 8; ++i) {
    const int decimals = static_cast<int>(i % (max_fixed_decimals + 1));
    const double scale = std::pow(10.0, decimals);
    const std::uint64_t units = random() >> (12 + random() % 52);
    const double odd = static_cast<double>(2 * (random() >> 13) + 1);
    const double exact_tie = std::ldexp(odd, -(decimals + 1) + static_cast<int>(random() % 20));
    const double near_tie = (static_cast<double>(units) + 0.5) / scale;
    for (double centre : {exact_tie, near_tie, -exact_tie, -near_tie}) {
      double below = centre, above = centre;
      for (int step = 0; step < 3; ++step) {
        expect_same(below, decimals);
        expect_same(above, decimals);
        below = std::nextafter(below, -std::numeric_limits<double>::infinity());
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
      }
    }
  }
}

TEST(FixedNumber, ManyDoublesAgreeWithPrintf) {
  std::mt19937_64 random(2);
  for (long i = 0; i < samples; ++i) {
    const int decimals = static_cast<int>(i % (max_fixed_decimals + 1));
    // Random bits (every kind of double, mostly far outside the fast path), and values with a
    // binary exponent from -40 to 60, around the fast path's range.
    const std::uint64_t bits = random();
    expect_same(compat::bit_cast<double>(bits), decimals);
    const std::uint64_t exponent = 1023 - 40 + (bits >> 52 & 0x7ff) % 101;
    expect_same(compat::bit_cast<double>((bits & 0x800f'ffff'ffff'ffff) | exponent << 52),
                decimals);
  }
}

TEST(FixedNumber, EdgesAgreeWithPrintf) {
  std::vector<double> centres = {
      0,        1,    0.5,   1e15, 1e16, 1e300, 1.7976931348623157e308, 2.2250738585072014e-308,
      4.9e-324, 1e-7, 0.0005};
  for (int decimals = 0; decimals <= max_fixed_decimals; ++decimals) {
    // The fast path's limit: 2^52 units.
    centres.push_back(4503599627370496.0 / std::pow(10.0, decimals));
    for (double centre : centres) {
      double below = centre, above = centre;
      for (int step = 0; step < 4; ++step) {
        for (double value : {below, above, -below, -above}) expect_same(value, decimals);
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
      }
    }
  }
}

// In a room of exactly its length a text is written; in one byte less, nothing, and no byte
// past the room is touched (the sanitizer build sees a store past the heap block).
TEST(FixedNumber, WritesWithinItsRoom) {
  const double values[] = {
      0, -0.0004, 3.25, -123456.654321, 1e15, -1e300, -std::numeric_limits<double>::infinity()};
  for (writer write : {format_fixed, format_fixed_plain}) {
    for (double value : values) {
      const std::string text = written(write, value, 6);
      for (std::size_t room = 0; room <= text.size(); ++room) {
        auto buffer = std::make_unique<char[]>(room);
        auto [end, error] = write(buffer.get(), buffer.get() + room, value, 6);
        if (room < text.size()) {
          EXPECT_EQ(error, std::errc::value_too_large) << text << " in " << room;
        } else {
          ASSERT_EQ(error, std::errc{}) << text;
          EXPECT_EQ(std::string(buffer.get(), end), text);
        }
      }
    }
  }
  // The room promised is enough for the longest text.
  EXPECT_EQ(fixed(-std::numeric_limits<double>::max(), max_fixed_decimals).size(), fixed_room - 7);
}

// The rounded value reads back from the text, zero is +0, and two values have the same text
// exactly when they have the same rounded value: checked on runs of neighbouring doubles where
// the decimals' spacing is near the doubles' (where a key could merge two texts or split one),
// at every binade edge there, and on random values.
TEST(FixedNumber, RoundedValueIsTheTextsValue) {
  std::mt19937_64 random(3);
  auto check_run = [](double start, int decimals) {
    double previous = start;
    std::string previous_text = fixed(previous, decimals);
    for (int step = 0; step < 64; ++step) {
      const double value = std::nextafter(previous, std::numeric_limits<double>::infinity());
      const std::string text = fixed(value, decimals);
      const double key = round_fixed(value, decimals);
      double read = 0;
      compat::from_chars(text.data(), text.data() + text.size(), read);
      ASSERT_EQ(compat::bit_cast<std::uint64_t>(key), compat::bit_cast<std::uint64_t>(read))
          << text << " from " << value;
      ASSERT_EQ(text == previous_text, key == round_fixed(previous, decimals))
          << text << " and " << previous_text;
      previous = value;
      previous_text = text;
    }
  };
  for (int decimals = 0; decimals <= max_fixed_decimals; ++decimals) {
    // Binades whose doubles are spaced from a quarter to four times 10^-decimals, around 2^52
    // units, and their edges.
    const int spacing = static_cast<int>(std::floor(-decimals * std::log2(10.0)));
    for (int k = spacing - 2; k <= spacing + 2; ++k) {
      const double edge = std::ldexp(1.0, k + 52);
      check_run(std::nextafter(edge, 0.0) - 32 * std::ldexp(1.0, k - 1), decimals);
      check_run(-edge, decimals);
      check_run(edge * (1 + static_cast<double>(random() >> 12) / 0x1p52), decimals);
    }
    check_run(-1e-9, decimals);  // across zero: -0 and +0 are one key
    for (int i = 0; i < 200; ++i) {
      const std::uint64_t exponent = 1023 - 30 + random() % 90;
      check_run(compat::bit_cast<double>((random() & 0x800f'ffff'ffff'ffff) | exponent << 52),
                decimals);
    }
  }
  EXPECT_FALSE(std::signbit(round_fixed(-0.0004, 3)));
  EXPECT_FALSE(std::signbit(round_fixed(-0.0, 0)));
  EXPECT_TRUE(std::isnan(round_fixed(std::nan(""), 3)));
}

}  // namespace
}  // namespace facetor
