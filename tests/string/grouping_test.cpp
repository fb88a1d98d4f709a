#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "facetor/string.hpp"

using namespace facetor;

namespace {

// `sign`, then `digits` with a comma before every third digit from the right.
std::string with_commas(std::string_view sign, std::string_view digits) {
  std::string text(sign);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

TEST(CommaPrint, GroupsOfThreeWithLeadingZerosBelowTheHighest) {
  struct row {
    int value;
    std::string_view text;
  };
  const row rows[] = {
      {0, "0"},
      {5, "5"},
      {-5, "-5"},
      {100, "100"},
      {999, "999"},
      {-999, "-999"},
      {1000, "1,000"},
      {-1000, "-1,000"},
      {1001, "1,001"},
      {10010, "10,010"},
      {12345, "12,345"},
      {123456, "123,456"},
      {1000000, "1,000,000"},
      {1002003, "1,002,003"},
      {-1234567, "-1,234,567"},
      {INT_MAX, "2,147,483,647"},
      {-INT_MAX, "-2,147,483,647"},
      {INT_MIN, "-2,147,483,648"},  // its negation does not fit an int
  };
  for (const row& r : rows) EXPECT_EQ(comma_print(r.value), r.text) << r.value;
}

struct dprint_row {
  double value;
  std::string_view text;
};

TEST(CommaDprint, IntegerPartGroupedFractionCutFromItsGText) {
  const dprint_row rows[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {5.0, "5"},
      {999.0, "999"},
      {1000.0, "1,000"},
      {1000000.0, "1,000,000"},
      {1002003.0, "1,002,003"},
      {0.25, "0.25"},
      {-0.25, "-0.25"},
      {-0.001, "-0.001"},
      {0.0123456789, "0.0123457"},
      {12.5, "12.5"},
      {1234.5, "1,234.5"},
      {1000.5, "1,000.5"},
      {1000.001, "1,000.001"},
      {1234567.0, "1,234,567"},
      {-1234567.891, "-1,234,567.891"},
      {-999999.75, "-999,999.75"},
      {123.456789123, "123.456789"},  // six significant digits of the fraction
      {2.9999996, "2"},               // the fraction's text is "1": no point
      {999.9999996, "999"},
      {5.00001, "5"},           // "1e-05": no point
      {7.0000123, "7.23e-05"},  // cut at the point, exponent included
      {-1e-300, "-0"},          // "1e-300": no point
      {1e15 + 0.5, "1,000,000,000,000,000.5"},
      {1e20, "100,000,000,000,000,000,000"},
      // Beyond 2^53 the groups are those of the rounded quotients, not the decimal digits.
      {1e23, "100,000,000,000,000,000,000,392"},
      // Scaled with a 64-bit significand; a double product would give "...,537,685,480".
      {4611689095537684480.0, "4,611,689,095,537,684,480"},
      // Groups that a 53-bit ("...,716,456,576") or a 113-bit ("...,976,320,792,200")
      // significand changes.
      {0x1.3fd646cd7cccp+72, "5,899,951,613,821,715,456,576"},
      {0x1.0b2c9ca3b8ff1p+89, "645,987,734,903,774,848,248,064,200"},
      // Infinities and NaN as "%g" writes them.
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
  };
  for (const dprint_row& r : rows) EXPECT_EQ(comma_dprint(r.value), r.text) << r.value;
}

TEST(CommaDprint, ExactDigitsWhileHalvesAreExact) {
  std::mt19937_64 random(4);
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t whole = random() >> (12 + i % 52);  // below 2^52, of every length
    const double value = static_cast<double>(whole);
    const std::string digits = std::to_string(whole);
    EXPECT_EQ(comma_dprint(value), with_commas("", digits)) << digits;
    EXPECT_EQ(comma_dprint(-value - 0.5), with_commas("-", digits) + ".5") << digits;
    if (whole <= INT_MAX) {
      EXPECT_EQ(comma_print(static_cast<int>(whole)), with_commas("", digits)) << digits;
      EXPECT_EQ(comma_print(-static_cast<int>(whole)), with_commas(whole ? "-" : "", digits))
          << digits;
    }
  }
}

TEST(CommaDprint, LargestMagnitudesTake412Characters) {
  const std::string text = comma_dprint(-DBL_MAX);
  ASSERT_EQ(text.size(), 412u);  // a sign, 309 digits, 102 commas
  EXPECT_EQ(text.substr(0, 4), "-179");
  for (std::size_t i = 1; i < text.size(); ++i)
    EXPECT_EQ(text[i] == ',', (text.size() - i) % 4 == 0) << "character " << i << " of " << text;
}

}  // namespace
