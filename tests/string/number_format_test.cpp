#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "facetor/string.hpp"

using namespace facetor;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// What the C library writes with `format` ("%*.*f" or "%*.*e"), sized first.
std::string c_library_text(const char* format, int width, int precision, double value) {
  const int size = std::snprintf(nullptr, 0, format, width, precision, value);
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, width, precision, value);
  text.pop_back();
  return text;
}

struct decimal_row {
  double value;
  int decimals;
  bool sign_column;
  std::string_view text;
};

TEST(DecimalString, BelowOneDigitByDigitWithItsOwnRounding) {
  const decimal_row rows[] = {
      {0.5, 3, false, ".500"},
      {0.5, 3, true, " .500"},
      {-0.5, 3, false, "-.500"},
      {-0.5, 3, true, "-.500"},
      {0.0, 3, false, ".000"},
      {-0.0, 3, false, ".000"},  // negative zero gets no sign
      {-0.0, 3, true, " .000"},
      {0.125, 2, false, ".13"},
      {0.0005, 3, false, ".001"},
      {0.0004, 3, false, ".000"},
      {-0.0004, 3, false, "-.000"},
      {0.9996, 3, false, ".#00"},  // carried to one: the first digit overflows
      {0.9996, 3, true, " .#00"},
      {-0.9996, 3, false, "-.#00"},
      {0.96, 1, false, ".#"},
      {0.999999, 2, false, ".#0"},
      // The double nearest 0.995 lies below it; with a 64-bit significand the rounded sum stays
      // below one, with double arithmetic it would reach one and give ".#0".
      {0.995, 2, false, ".99"},
      {-0.995, 2, false, "-.99"},
      // Long digit runs that a 53-bit ("...282") or a 113-bit ("...5619") significand changes.
      {0x1.a93db500c6817p-1, 16, false, ".8305489123770283"},
      {0x1.b5a7078a74ec4p-5, 22, false, ".0534243724138412645618"},
      {0.25, 0, false, "."},
      {0.25, 0, true, " ."},
      {-0.25, 0, false, "-."},
      {0.75, 0, false, "."},  // no digit to carry into
      {1e-300, 4, false, ".0000"},
      {0.99999999999999989, 2, false, ".#0"},  // the largest double below one
  };
  for (const decimal_row& r : rows)
    EXPECT_EQ(decimal_string(r.value, r.decimals, r.sign_column), r.text)
        << r.value << ", " << r.decimals << " decimals, sign column " << r.sign_column;
}

TEST(DecimalString, FromOneOnAsTheLibraryWritesAFieldOfDecimalsPlusTwo) {
  const decimal_row rows[] = {
      {1.5, 3, false, "1.500"},
      {1.5, 3, true, " 1.500"},
      {-1.5, 3, false, "-1.500"},  // wider than its field of five
      {-1.5, 3, true, "-1.500"},
      {123.456, 2, true, "123.46"},
      {1.0, 2, false, "1.00"},
      {-1.0, 2, false, "-1.00"},
      {1.0, 0, false, " 1"},
      {1.0, 0, true, "  1"},
      {2.5, 0, false, " 2"},  // ties go to even, as the library rounds
      {1.125, 2, false, "1.12"},
      {1.005, 2, false, "1.00"},  // the double lies below 1.005
      {1e22, 1, false, "10000000000000000000000.0"},
      {-0x1p100, 0, false, "-1267650600228229401496703205376"},
      // Infinities and NaN: the library's own texts, padded to the field.
      {inf, 3, false, "  inf"},
      {-inf, 3, false, " -inf"},
      {-inf, 3, true, "  -inf"},
      {nan, 3, true, "   nan"},
      {-nan, 0, false, "-nan"},
      {inf, -4, false, "inf"},
      // A negative count of decimals counts as none.
      {1.5, -1, false, " 2"},
      {-7.25, INT_MIN, true, " -7"},
      {0.5, -3, false, "."},
      {-0.5, -3, true, "-."},
  };
  for (const decimal_row& r : rows)
    EXPECT_EQ(decimal_string(r.value, r.decimals, r.sign_column), r.text)
        << r.value << ", " << r.decimals << " decimals, sign column " << r.sign_column;
}

TEST(DecimalString, FixedTextMatchesTheCLibrary) {
  const double values[] = {1.0,        -1.0,       1.5,           2.675,
                           1e15 + 0.3, 123456.789, 9.999999999,   0.5e300,
                           -DBL_MAX,   DBL_MAX,    1.0 / 3.0 + 1, 4503599627370497.5};
  const int decimal_counts[] = {0, 1, 2, 3, 6, 17, 40, 400};
  for (double value : values)
    for (int decimals : decimal_counts)
      for (bool sign_column : {false, true})
        EXPECT_EQ(decimal_string(value, decimals, sign_column),
                  c_library_text("%*.*f", decimals + 2 + sign_column, decimals, value))
            << value << ", " << decimals << " decimals, sign column " << sign_column;
}

TEST(DecimalString, TextsOfAnyLengthFit) {
  constexpr int decimals = 99999;
  std::string small = decimal_string(0.5, decimals, true);
  ASSERT_EQ(small.size(), decimals + 2u);
  EXPECT_EQ(small, " .5" + std::string(decimals - 1, '0'));

  const std::string large = decimal_string(-DBL_MAX, decimals, false);
  EXPECT_EQ(large.size(), 1u + 309 + 1 + decimals);
  EXPECT_EQ(large, c_library_text("%*.*f", decimals + 2, decimals, -DBL_MAX));
}

struct exp_row {
  int width, precision;
  double value;
  std::string_view text;
};

TEST(ExpStr, TwoDigitExponentsWithClampedWidthAndPrecision) {
  const exp_row rows[] = {
      {1, 2, 1.5, "1.50e+00"},
      {0, 3, -123456.0, "-1.235e+05"},  // width 0 taken as 1
      {-5, -2, 1234.5, "1e+03"},        // width 1, precision 0
      {1, 0, 5.0, "5e+00"},
      {INT_MIN, INT_MIN, 2.5, "2e+00"},
      {1, 2, 0.0, "0.00e+00"},
      {1, 2, -0.0, "-0.00e+00"},
      {1, 2, 9.99e99, "9.99e+99"},
      {1, 2, 9.996e99, "1.00e+99"},  // rounds to "1.00e+100", cut
      {1, 2, 1e100, "1.00e+99"},
      {1, 2, 1e-99, "1.00e-99"},
      {1, 2, 1e-100, "1.00e-99"},
      {1, 2, -1e-300, "-1.00e-99"},
      {1, 2, -DBL_MAX, "-1.80e+99"},
      {1, 2, 4.9406564584124654e-324, "4.94e-99"},
      {14, 5, 1.5, "   1.50000e+00"},  // two-digit exponents keep the field
      {14, 5, -1.5, "  -1.50000e+00"},
      {14, 5, 1e100, "  1.00000e+99"},  // padded before the cut: one short of the field
      {14, 5, 1e-200, "  1.00000e-99"},
      {5, 2, 1e100, "1.00e+99"},
      {6, 2, inf, "   inf"},
      {6, 2, -inf, "  -inf"},
      {1, 2, nan, "nan"},
      {1, 99, -nan, "-nan"},
  };
  for (const exp_row& r : rows)
    EXPECT_EQ(exp_str(r.width, r.precision, r.value), r.text)
        << "width " << r.width << ", precision " << r.precision << ", " << r.value;
}

TEST(ExpStr, TwoDigitExponentTextsMatchTheCLibrary) {
  const double values[] = {1.0, -1.0, 0.1, 2.5, 1.5e-5, 123456.789, -9.9999e98, 1.0 / 3.0, 1e-99};
  const int widths[] = {1, 8, 12, 30};
  const int precisions[] = {0, 1, 5, 16, 60};
  for (double value : values)
    for (int width : widths)
      for (int precision : precisions)
        EXPECT_EQ(exp_str(width, precision, value),
                  c_library_text("%*.*e", width, precision, value))
            << "width " << width << ", precision " << precision << ", " << value;
}

TEST(ExpStr, WidthsAndPrecisionsStopAt99999) {
  EXPECT_EQ(exp_str(INT_MAX, 2, 1.5), std::string(99999 - 8, ' ') + "1.50e+00");
  EXPECT_EQ(exp_str(100000, 2, -1e300),
            std::string(99999 - 10, ' ') + "-1.00e+99");  // cut after padding

  const std::string precise = exp_str(1, INT_MAX, 1.0 / 3.0);
  EXPECT_EQ(precise, c_library_text("%*.*e", 1, 99999, 1.0 / 3.0));
  EXPECT_EQ(precise.size(), 99999u + 6);
  const std::string large = exp_str(99999, 99999, -DBL_MAX);
  ASSERT_EQ(large.size(), 99999u + 8 - 1);  // "-1." digits "e+308", cut to "e+99"
  EXPECT_EQ(large.substr(large.size() - 5), "0e+99");
}

}  // namespace
