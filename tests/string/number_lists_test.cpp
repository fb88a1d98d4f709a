/*
 * Runs string_read_doubles and string_read_integers over fixed tables and random tokens, checking
 * both the returned count and what was stored. The target slots are first filled with a marker
 * value, so a write the reader should not have made shows up. The first test feeds the same texts
 * to both readers to pin down separators and stopping; the next two cover values beyond the range
 * of double and int. The last one compares single tokens bit for bit with compat::from_chars,
 * after rewriting them into the syntax that function accepts.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/compat.hpp"
#include "facetor/string.hpp"

using namespace facetor;

namespace {

using namespace std::string_view_literals;

// No table row expects -777, so a slot still holding it was not written.
constexpr double untouched = -777.0;
constexpr int untouched_int = -777;

// One text with what each reader must store from it; the vector sizes are the expected return
// values. The two differ where a token is a number but not an integer: "1.5d3 2D-1 3" gives three
// doubles and no integers.
struct list_row {
  std::string_view text;
  std::vector<double> doubles;
  std::vector<int> integers;
  // Length of the span handed to the reader. The default leaves the last slot of the four-element
  // arrays outside the span as a guard.
  std::size_t count = 3;
};

TEST(ReadNumberLists, StopsAtTheEndAFailingTokenOrAFullArray) {
  const list_row rows[] = {
      {"1 2 3", {1, 2, 3}, {1, 2, 3}},
      {"  1.5,-2e3\t.5\r\n", {1.5, -2000, 0.5}, {}},
      {"1 2 3 4", {1, 2, 3}, {1, 2, 3}},
      {"1 2", {1, 2}, {1, 2}},
      {"", {}, {}},
      {" ,\t", {}, {}},
      {"1,,2", {1, 2}, {1, 2}},
      {"1 2\n3", {1, 2, 3}, {1, 2, 3}},
      {"1 x 3", {1}, {1}},
      {"x 1", {}, {}},
      {"1 2 3x", {1, 2}, {1, 2}},
      {"1;2", {}, {}},
      {"1.5d3 2D-1 3", {1500, 0.2, 3}, {}},
      {"1e5.5 2", {}, {}},
      {"1 2 3", {1}, {1}, 1},
      {"1\f2 3", {}, {}},  // a form feed is no separator
      {"+4 -0 7", {4, -0.0, 7}, {4, 0, 7}},
      {"1 2\0 3"sv, {1, 2}, {1, 2}},  // a NUL ends the text
      {"1 2 3", {}, {}, 0},           // no room: nothing stored
  };
  for (const list_row& r : rows) {
    std::array<double, 4> d;
    d.fill(untouched);
    // std::span::first is undefined for a count above the span's size.
    ASSERT_LE(r.count, d.size());
    std::size_t n = string_read_doubles(r.text, std::span(d).first(r.count));
    // Must be an ASSERT: the loop below indexes r.doubles up to n, so too large a count would read
    // past the vector.
    ASSERT_EQ(n, r.doubles.size()) << '"' << r.text << '"';
    for (std::size_t i = 0; i < d.size(); ++i) {
      if (i < n) {
        EXPECT_EQ(d[i], r.doubles[i]) << '"' << r.text << "\" value " << i;
        // 0.0 == -0.0 holds, so only the sign bit shows that "-0" kept its sign.
        EXPECT_EQ(std::signbit(d[i]), std::signbit(r.doubles[i])) << '"' << r.text << '"';
      } else {
        // Covers failed tokens as well as overruns: after "1 2 3x", d[2] must still be the marker.
        EXPECT_EQ(d[i], untouched) << '"' << r.text << "\" wrote past its count";
      }
    }

    std::array<int, 4> k;
    k.fill(untouched_int);
    n = string_read_integers(r.text, std::span(k).first(r.count));
    ASSERT_EQ(n, r.integers.size()) << '"' << r.text << '"';
    for (std::size_t i = 0; i < k.size(); ++i)
      EXPECT_EQ(k[i], i < n ? r.integers[i] : untouched_int) << '"' << r.text << "\" " << i;
  }
}

TEST(ReadNumberLists, DoublesAreCorrectlyRoundedAndSaturate) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double min_subnormal = std::numeric_limits<double>::denorm_min();
  struct row {
    std::string_view token;
    double value;
  };
  const row rows[] = {
      {"0.1", 0.1},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1.7976931348623159e308", inf},  // rounds past the largest double
      {"1e400", inf},
      {"-1e400", -inf},
      {"1d400", inf},
      {"123456789e99999999999999999999", inf},
      {"0.0000000000000000000001e-400", 0.0},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2e-324", 0.0},            // below half the smallest subnormal
      {"3e-324", min_subnormal},  // rounds up to it
      {"4.9e-324", min_subnormal},
      {"1e-310", 1e-310},
      {"9007199254740993", 9007199254740992.0},                            // a tie, to even
      {"0.000000000000000000000000000000000000000000000000001e360", inf},  // 1e309
      {"-0.0001e-321", -0.0},                                              // 1e-325
      {"1234567890123456789012345678901234567890", 1.2345678901234568e39},
  };
  // The count must be 1 even for tokens out of range: "1e400" is read as infinity, not rejected.
  for (const row& r : rows) {
    double v = untouched;
    ASSERT_EQ(string_read_doubles(r.token, std::span(&v, 1)), 1u) << r.token;
    EXPECT_EQ(v, r.value) << r.token;
    EXPECT_EQ(std::signbit(v), std::signbit(r.value)) << r.token;
  }
}

TEST(ReadNumberLists, IntegersBeyondTheIntRangeAreClamped) {
  struct row {
    std::string_view token;
    int value;
  };
  const row rows[] = {
      {"2147483647", 2147483647},
      {"2147483648", std::numeric_limits<int>::max()},
      {"-2147483648", std::numeric_limits<int>::min()},
      {"-2147483649", std::numeric_limits<int>::min()},
      {"+99999999999999999999999", std::numeric_limits<int>::max()},
      {"-000000000000000000000012", -12},
  };
  for (const row& r : rows) {
    int v = untouched_int;
    ASSERT_EQ(string_read_integers(r.token, std::span(&v, 1)), 1u) << r.token;
    EXPECT_EQ(v, r.value) << r.token;
  }
}

// Most tokens are converted without from_chars, exactly when the significand and the power of
// ten are exact doubles; these tokens sit on both sides of that case's edges, and random
// tokens of every shape must give what from_chars gives for the same digits.
TEST(ReadNumberLists, DoublesMatchFromCharsInsideAndOutsideTheExactCase) {
  // Takes the token by value because it edits it. from_chars knows neither a leading plus nor a
  // 'd' exponent, so "+7.d-3" is parsed as "7.e-3". The sign is put back by negation, which turns
  // 0 into -0 for "-0".
  auto reference = [](std::string token) {
    bool negative = token[0] == '-';
    if (token[0] == '-' || token[0] == '+') token.erase(0, 1);
    if (auto marker = token.find_first_of("dD"); marker != std::string::npos) token[marker] = 'e';
    double value = 0;
    compat::from_chars(token.data(), token.data() + token.size(), value);
    return negative ? -value : value;
  };
  auto same = [](double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;  // tells 0 from -0
  };
  // Digits after the point lower the power of ten: "1.5e-22" is 15 times 10^-23, the same case as
  // "15e-23", and "123456789012345.6D-2" is 1234567890123456 times 10^-3.
  const std::string edges[] = {
      "9007199254740992",  // 2^53: the largest significand taken
      "9007199254740993",  // one more, a tie
      "9007199254740993e-5",
      "1e22",  // the largest exact power of ten
      "1e23",
      "9007199254740991e22",
      "1.5e-22",
      "15e-23",
      "1234567890123456789",  // 19 digits, above 2^53
      "1234567890123456789e-3",
      "12345678901234567890",    // 20 digits
      "0.00000000000000000001",  // 21 digits, mostly leading zeros
      "0000000000000000000000012.5",
      "-0",
      "-0.0e0",
      "+7.d-3",
      "3.375775e+02",
      "-8.250975e-01",
      "123456789012345.6D-2",
  };
  for (const std::string& token : edges) {
    double v = untouched;
    ASSERT_EQ(string_read_doubles(token, std::span(&v, 1)), 1u) << token;
    EXPECT_TRUE(same(v, reference(token))) << token << ": " << v << " vs " << reference(token);
  }

  // The fixed seed, used without a library distribution, gives the same tokens on every run and
  // platform.
  std::mt19937_64 random(7);
  std::uint64_t mismatches = 0;
  std::string first_mismatch;
  for (int i = 0; i < 200'000; ++i) {
    std::string token;
    if (random() % 4 == 0) token += random() % 2 ? '-' : '+';
    // Up to 11 digits on each side of the point make significands of up to 22 digits, well past
    // 2^53, which has 16.
    int integer_digits = static_cast<int>(random() % 12);
    int fraction_digits = static_cast<int>(random() % 12);
    // Without a digit the token would be empty or just a sign or point, which is no number.
    if (integer_digits + fraction_digits == 0) integer_digits = 1;
    for (int d = 0; d < integer_digits; ++d) token += char('0' + random() % 10);
    if (fraction_digits > 0 || random() % 2) token += '.';
    for (int d = 0; d < fraction_digits; ++d) token += char('0' + random() % 10);
    // Exponents of up to 39 either way, less up to 11 fraction digits, give powers of ten from -50
    // to 39, on both sides of the exact limit of 22.
    if (random() % 3 != 0) {
      token += "eEdD"[random() % 4];
      if (random() % 2) token += random() % 2 ? '-' : '+';
      token += std::to_string(random() % 40);
    }
    double v = untouched;
    // A token that is not read at all counts as a mismatch too. Failures are tallied and only the
    // first token kept, so a broad fault gives one message instead of thousands.
    if (string_read_doubles(token, std::span(&v, 1)) != 1 || !same(v, reference(token))) {
      if (mismatches++ == 0) first_mismatch = token;
    }
  }
  EXPECT_EQ(mismatches, 0u) << "first: " << first_mismatch;
}

}  // namespace
