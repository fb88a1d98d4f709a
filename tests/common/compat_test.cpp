#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/compat.hpp"

using namespace facetor;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double signalling_nan = std::numeric_limits<double>::signaling_NaN();
// What a reader must leave in `value` when it reads nothing.
constexpr double untouched = 42.0;

std::uint64_t bits(double value) { return compat::bit_cast<std::uint64_t>(value); }

// --- Reading -----------------------------------------------------------------------------------

using reader = std::from_chars_result (*)(const char*, const char*, double&);

struct read_row {
  std::string_view text;
  std::errc error;
  std::size_t length;  // of what was read, or where the reader stopped
  double value;        // `untouched` when nothing may be stored
};

// The cases that fast_float and std::from_chars may answer apart: out of range, at the range's
// ends, and the texts of infinity and NaN.
constexpr read_row read_rows[] = {
    {"1e400", std::errc::result_out_of_range, 5, untouched},
    {"-1e400", std::errc::result_out_of_range, 6, untouched},
    {"1e-400", std::errc::result_out_of_range, 6, untouched},
    {"-1e-400", std::errc::result_out_of_range, 7, untouched},
    {"0.0000000000000000000000001e-310", std::errc::result_out_of_range, 32, untouched},
    {"1000000000000000000000000e300", std::errc::result_out_of_range, 29, untouched},
    {"1.7976931348623158e308", std::errc{}, 22, DBL_MAX},  // rounds down to the largest
    {"1.7976931348623159e308", std::errc::result_out_of_range, 22, untouched},
    {"2.4703282292062327e-324", std::errc::result_out_of_range, 23, untouched},  // below half
    {"2.4703282292062328e-324", std::errc{}, 23, 0x1p-1074},  // above half the least
    {"4.9e-324", std::errc{}, 8, 0x1p-1074},
    {"2.2250738585072014e-308", std::errc{}, 23, DBL_MIN},
    {"0e999999", std::errc{}, 8, 0.0},  // zero digits are no underflow
    {"-0.000e-999", std::errc{}, 11, -0.0},
    {"1e400x", std::errc::result_out_of_range, 5, untouched},  // stops where the number ends
    {"1e-400e5", std::errc::result_out_of_range, 6, untouched},
    {"inf", std::errc{}, 3, inf},
    {"-INFINITY", std::errc{}, 9, -inf},
    {"infinit", std::errc{}, 3, inf},
    {"nan", std::errc{}, 3, nan},
    {"-nan(ind)", std::errc{}, 9, -nan},
    {"+1", std::errc::invalid_argument, 0, untouched},
    {".", std::errc::invalid_argument, 0, untouched},
    {"e5", std::errc::invalid_argument, 0, untouched},
    {"", std::errc::invalid_argument, 0, untouched},
    {"1e", std::errc{}, 1, 1.0},
    {"0x1p3", std::errc{}, 1, 0.0},
};

void check_read_rows(reader read, const char* name) {
  for (const read_row& r : read_rows) {
    // From a copy on the heap, so that reading past the text shows under AddressSanitizer.
    auto copy = std::make_unique<char[]>(r.text.size());
    std::copy(r.text.begin(), r.text.end(), copy.get());
    double value = untouched;
    auto [end, error] = read(copy.get(), copy.get() + r.text.size(), value);
    EXPECT_EQ(error, r.error) << name << ": " << r.text;
    EXPECT_EQ(static_cast<std::size_t>(end - copy.get()), r.length) << name << ": " << r.text;
    if (std::isnan(r.value))
      EXPECT_TRUE(std::isnan(value) && std::signbit(value) == std::signbit(r.value))
          << name << ": " << r.text << " gave " << value;
    else
      EXPECT_EQ(bits(value), bits(r.value)) << name << ": " << r.text << " gave " << value;
  }
}

TEST(FromChars, OutOfRangeAndTheRangesEndsAsTheStandardSays) {
  check_read_rows(compat::from_chars, "from_chars");
  check_read_rows(compat::fast_float_from_chars, "fast_float_from_chars");
}

// A number token of random shape: signs, leading zeros, long digit runs, exponents that reach
// past both ends of the range, and now and then a tail that is no part of it.
std::string random_token(std::mt19937_64& random) {
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  auto digits = [&](std::string& text, unsigned count, bool zeros) {
    for (unsigned i = 0; i < count; ++i) text += static_cast<char>('0' + (zeros ? 0 : pick(10)));
  };
  std::string text = pick(4) == 0 ? "-" : "";
  digits(text, pick(3), true);
  digits(text, pick(4) == 0 ? pick(40) : pick(8), false);
  if (pick(2)) {
    text += '.';
    if (pick(3) == 0) digits(text, pick(30), true);
    digits(text, pick(4) == 0 ? pick(40) : pick(8), false);
  }
  if (pick(3)) {
    text += "eE"[pick(2)];
    if (pick(2)) text += "+-"[pick(2)];
    // Exponents clustered around both ends of the range, and some far beyond.
    const int centre = pick(2) ? 308 : 324;
    text += std::to_string(pick(10) == 0 ? pick(100000) : centre - 30 + pick(60));
  }
  if (pick(8) == 0) text += "e.x-5"[pick(5)];
  return text;
}

// On a library with its own reader (libstdc++), the fast path is proven equal to it; elsewhere
// from_chars is the fast path, and this holds trivially.
TEST(FromChars, FastFloatReadsWhatTheLibraryReads) {
  std::mt19937_64 random(24);
  int out_of_range = 0;
  for (int i = 0; i < 300000; ++i) {
    const std::string token = random_token(random);
    double plain = untouched, fast = untouched;
    const char* first = token.data();
    const char* last = first + token.size();
    auto [plain_end, plain_error] = compat::from_chars(first, last, plain);
    auto [fast_end, fast_error] = compat::fast_float_from_chars(first, last, fast);
    ASSERT_EQ(fast_error, plain_error) << token;
    ASSERT_EQ(fast_end, plain_end) << token;
    ASSERT_EQ(bits(fast), bits(plain)) << token << ": " << fast << " against " << plain;
    out_of_range += plain_error == std::errc::result_out_of_range;
  }
  EXPECT_GT(out_of_range, 10000);  // the tokens do reach past the range
}

// --- Writing -----------------------------------------------------------------------------------

constexpr auto fixed = std::chars_format::fixed;
constexpr auto scientific = std::chars_format::scientific;
constexpr auto general = std::chars_format::general;

struct write_row {
  double value;
  std::chars_format format;
  int precision;  // -1: the shortest text that reads back
  std::string_view text;
};

// -DBL_MAX with one decimal: a sign, 309 digits, the point and a digit.
constexpr std::string_view longest_fixed =
    "-17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
    "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
    "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
    "168738177180919299881250404026184124858368.0";
// NaN and the infinities as printf writes them, and the longest text of each format, which
// every buffer for it must hold.
const write_row write_rows[] = {
    {nan, general, 6, "nan"},
    {-nan, general, 6, "-nan"},
    {signalling_nan, fixed, 2, "nan"},
    {-signalling_nan, scientific, 3, "-nan"},
    {inf, fixed, 1, "inf"},
    {-inf, scientific, 6, "-inf"},
    {-nan, general, -1, "-nan"},
    {-inf, general, -1, "-inf"},
    {nan, fixed, -1, "nan"},
    {-DBL_MIN, general, 6, "-2.22507e-308"},
    {-DBL_MAX, scientific, 6, "-1.797693e+308"},
    {-DBL_MAX, fixed, 1, longest_fixed},
    {-DBL_MIN, general, -1, "-2.2250738585072014e-308"},
    {-0x1.fffffffffffffp-1022, scientific, -1, "-4.4501477170144023e-308"},
};

std::to_chars_result write(char* first, char* last, const write_row& r) {
  if (r.precision < 0) return compat::to_chars(first, last, r.value, r.format);
  return compat::to_chars(first, last, r.value, r.format, r.precision);
}

TEST(ToChars, NanInfinityAndLongestTextsInEveryRoom) {
  for (const write_row& r : write_rows) {
    for (std::size_t room = 0; room <= r.text.size() + 2; ++room) {
      auto buffer = std::make_unique<char[]>(room);  // exactly the room: AddressSanitizer
      auto [end, error] = write(buffer.get(), buffer.get() + room, r);
      if (room < r.text.size()) {
        EXPECT_EQ(error, std::errc::value_too_large) << r.text << " in " << room;
        EXPECT_EQ(end, buffer.get() + room) << r.text << " in " << room;
      } else {
        ASSERT_EQ(error, std::errc{}) << r.text << " in " << room;
        EXPECT_EQ(std::string_view(buffer.get(), static_cast<std::size_t>(end - buffer.get())),
                  r.text)
            << "room " << room;
      }
    }
  }
}

// --- Threads -----------------------------------------------------------------------------------

TEST(JoiningThread, JoinsWhenItEnds) {
  std::atomic<int> finished = 0;
  {
    std::vector<compat::joining_thread> threads;
    for (int i = 0; i < 4; ++i)  // moved as the vector grows
      threads.emplace_back([&finished] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++finished;
      });
  }
  EXPECT_EQ(finished, 4);
}

}  // namespace
