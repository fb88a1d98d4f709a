// format_decimal_g, the "%g" text of a number token straight from its digits, against what the
// general path makes of the token: the correctly rounded double written by printf("%g"); and
// read_decimal's value against that double. Tens of millions of
// tokens in an optimised build (FACETOR_FORMAT_G_SAMPLES sets the count, as for format_g).
#include "common/compat.hpp"
#include "core/format_g.hpp"
#include "core/format_samples.hpp"
#include "core/printf_g.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

using namespace facetor;

namespace {

struct taken {
  std::size_t length = 0;  // 0: left to the general path
  std::string text;
};

// The value the number readers take from a token: std::from_chars, correctly rounded on every
// platform (strtod is not everywhere), with the sign it does not take.
double reference_value(std::string_view token) {
  bool negative = !token.empty() && token[0] == '-';
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) token.remove_prefix(1);
  double value = 0;
  compat::from_chars(token.data(), token.data() + token.size(), value);
  return negative ? -value : value;
}

taken format(std::string_view token, std::size_t room = 32) {
  char out[32];
  std::fill_n(out, sizeof out, '#');
  auto [length, end] = format_decimal_g(out, out + room, token);
  if (length == 0) {
    EXPECT_EQ(end, out) << token;
    EXPECT_EQ(std::string_view(out, sizeof out), std::string(sizeof out, '#'))
        << token << ": written though left to the general path";
    return {};
  }
  return {length, std::string(out, end)};
}

// Compares every token the fast path takes with printf("%g") of its value; counts those
// it leaves, and keeps the first mismatches to show.
struct comparison {
  std::uint64_t checked = 0;
  std::uint64_t left = 0;
  std::uint64_t mismatches = 0;
  std::string first_mismatches;

  void check(const char* token) {
    ++checked;
    // The value read without the general reader, where it is read, is the same double.
    const decimal_number number = read_decimal(token);
    double value = 0;
    if (number.length != 0 && decimal_value(number, value) &&
        compat::bit_cast<std::uint64_t>(value) !=
            compat::bit_cast<std::uint64_t>(reference_value({token, number.length})) &&
        ++mismatches <= 10)
      first_mismatches += std::string(token) + ": decimal_value differs from from_chars\n";
    taken t = format(token);
    if (t.length == 0) {
      ++left;
      return;
    }
    std::string expected = printf_g(reference_value(token));
    if (t.length == std::string_view(token).size() && t.text == expected) return;
    if (++mismatches <= 10)
      first_mismatches += std::string(token) + ": printf \"" + expected +
                          "\", format_decimal_g \"" + t.text + "\" after " +
                          std::to_string(t.length) + " characters\n";
  }
};

#define EXPECT_NO_MISMATCH(c)                                                       \
  EXPECT_EQ((c).mismatches, 0u) << (c).mismatches << " of " << (c).checked << ":\n" \
                                << (c).first_mismatches

}  // namespace

TEST(FormatDecimalG, WritesWhatPrintfWritesForTheDoubleOfTheToken) {
  struct row {
    const char* token;
    const char* expected;
  };
  const row rows[] = {
      {"-3.375780e+02", "-337.578"},    // as exporters write: seven digits
      {"1.000000e+00", "1"},            // trailing zeros and the bare point left out
      {"2.500000E-03", "0.0025"},       // E, and a value below one
      {"1.234567e-05", "1.23457e-05"},  // exponent form below 1e-4
      {"9.999994e+05", "999999"},
      {"9.999996e+06", "1e+07"},  // rounding up into the next power of ten
      {"9.9999995", "10"},
      {"0.000099999951", "0.0001"},  // ... and out of the exponent form
      {"123456", "123456"},
      {"1234567", "1.23457e+06"},
      {"123456789012345", "1.23457e+14"},      // fifteen significant digits: the most taken
      {"0.00012345678901234", "0.000123457"},  // leading zeros do not count
      {"+5", "5"},
      {".5", "0.5"},
      {"5.", "5"},
      {"0", "0"},
      {"-0.000000e+00", "-0"},  // a negative zero keeps its sign, as the readers' does
      {"000", "0"},
      {"1e90", "1e+90"},
      {"-1e-90", "-1e-90"},
      {"9.9999996e+89", "1e+90"},
      // Halfway between two texts of six digits: the double's bits decide.
      {"1.234565e+00", "1.23456"},  // the double is a little below 1.234565
      {"1.234585e+00", "1.23459"},  // ... and a little above 1.234585
      {"999999.5", "1e+06"},        // exactly halfway: to even
      {"999998.5", "999998"},
      {"0.5000005", "0.5"},
      // The layout of "%e" at every length it is read in one go, and just past it.
      {"1.5e+05", "150000"},           // shorter than that reading needs
      {"1.50000000E+01", "15"},        // eight digits after the point
      {"1.500000000e+00", "1.5"},      // nine
      {"-2.500000e-050", "-2.5e-50"},  // three exponent digits
      {"4.000000e+005", "400000"},
  };
  for (const row& r : rows) {
    taken t = format(r.token);
    EXPECT_EQ(t.length, std::string_view(r.token).size()) << r.token;
    EXPECT_EQ(t.text, r.expected) << r.token;
    EXPECT_EQ(printf_g(reference_value(r.token)), r.expected)
        << r.token << ": the C library disagrees with the table";
  }
}

TEST(FormatDecimalG, ReadsOnlyTheTokenAndLeavesOthersToTheGeneralPath) {
  // The token ends where the number grammar ends; what follows is the caller's.
  struct read_row {
    const char* text;
    std::size_t length;
  };
  for (const read_row& r :
       {read_row{"1.5,2", 3}, read_row{"-2e+01 3", 6}, read_row{"7\t", 1}, read_row{"4.0x", 3},
        read_row{"1e5e5", 3}, read_row{"1.500000e+01,2", 12}, read_row{"-2.000000E-05x", 13},
        read_row{"3.250000e+012\r", 13}, read_row{"1.500000e+1x", 11}})
    EXPECT_EQ(format(r.text).length, r.length) << r.text;

  // Not numbers, d/D markers, exponents without digits or of four, more than fifteen
  // significant digits, values outside 1e-90 to 1e91, and a halfway token whose double one
  // operation cannot make: all left to the general path.
  for (const char* token : {"",
                            "-",
                            "+",
                            ".",
                            "-.",
                            "e5",
                            "abc",
                            "1.5d+02",
                            "1.5D2",
                            "1.5e",
                            "1.5e+",
                            "1e+0001",
                            "1234567890123456",
                            "1.000000000000000",
                            "0.0000000000000000001",
                            "1e91",
                            "1e-91",
                            "1.234565e-30",
                            "1234565e+30",
                            "-1e91",
                            "-1.234565e-30"})
    EXPECT_EQ(format(token).length, 0u) << token;
  // The same in the layout of "%e".
  for (const char* token : {"1.500000d+01", "1.500000e+", "1.500000e+0012"})
    EXPECT_EQ(format(token).length, 0u) << token;

  // Fewer than 17 bytes of room: never taken, nothing written past it.
  EXPECT_EQ(format("1.5", 16).length, 0u);
}

TEST(FormatDecimalG, MatchesPrintfOnTheTokensExportersWrite) {
  // "%e", "%f" and "%g" at every precision, and integers, of values spread over the range the
  // fast path takes and beyond it. Every "%e" token from 1e-15 to 1e15 has at most 15 digits
  // and a small exponent, so the fast path must take it.
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  comparison c;
  std::uint64_t count = format_sample_count() / 6;
  std::uint64_t e_tokens = 0, e_tokens_left = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    double magnitude = std::pow(10.0, -20.0 + 40.0 * unit(random));
    double value = (random() & 1 ? -1 : 1) * magnitude * unit(random);
    int precision = static_cast<int>(random() % 15);
    char token[400];
    switch (i % 5) {
      case 0:
      case 1:
        std::snprintf(token, sizeof token, "%e", value);
        if (std::abs(value) >= 1e-15 && std::abs(value) < 1e15) {
          ++e_tokens;
          std::uint64_t before = c.left;
          c.check(token);
          e_tokens_left += c.left - before;
          continue;
        }
        break;
      case 2:
        std::snprintf(token, sizeof token, "%.*e", precision, value);
        break;
      case 3:
        std::snprintf(token, sizeof token, "%.*f", precision, value);
        break;
      default:
        std::snprintf(token, sizeof token, "%.*g", 1 + precision, value);
        break;
    }
    c.check(token);
  }
  EXPECT_NO_MISMATCH(c);
  EXPECT_EQ(e_tokens_left, 0u) << "of " << e_tokens << " \"%e\" tokens";
}

TEST(FormatDecimalG, MatchesPrintfOnRandomDigitsNearRoundingPoints) {
  // Digit strings of 1 to 18 digits with the point anywhere and any exponent; a third of them
  // seven or more digits whose tail is 5, 50...0, 49...9 or 50...01: at or next to the
  // points where six digits round one way or the other.
  std::mt19937_64 random(4);
  comparison c;
  std::uint64_t count = format_sample_count() / 6;
  for (std::uint64_t i = 0; i < count; ++i) {
    int digits = 1 + static_cast<int>(random() % 18);
    std::string mantissa;
    for (int d = 0; d < digits; ++d) mantissa += char('0' + random() % 10);
    if (i % 3 == 0 && digits >= 7) {
      static constexpr const char* tails[] = {"5", "50", "4999", "5001", "500000001"};
      std::string tail = tails[random() % 5];
      if (tail.size() < static_cast<std::size_t>(digits - 6))
        mantissa.replace(mantissa.size() - tail.size(), tail.size(), tail);
      else
        mantissa.replace(6, std::string::npos, tail);
    }
    std::size_t point = random() % (mantissa.size() + 1);
    std::string token = random() & 1 ? "-" : "";
    token += mantissa.substr(0, point) + "." + mantissa.substr(point);
    if (random() & 1) {
      int exponent = static_cast<int>(random() % 61) - 30;
      token += (random() & 1 ? "e" : "E") + std::string(exponent < 0   ? "-"
                                                        : random() & 1 ? "+"
                                                                       : "");
      token += std::to_string(std::abs(exponent));
    }
    c.check(token.c_str());
  }
  EXPECT_NO_MISMATCH(c);
}
