#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "facetor/string.hpp"

using namespace facetor;

namespace {

using namespace std::string_literals;

constexpr int untouched_int = -777;
constexpr double untouched = -777.0;
constexpr double inf = std::numeric_limits<double>::infinity();

template <typename T>
struct range_row {
  std::string list;
  std::vector<T> values;
  std::size_t room = 10;
};

// Expands each row into an array of exactly `room` elements inside a larger one, so a write
// past the room shows as a changed sentinel.
template <typename T, typename Expand>
void check_rows(const std::vector<range_row<T>>& rows, Expand expand, T sentinel) {
  for (const range_row<T>& r : rows) {
    std::array<T, 12> a;
    a.fill(sentinel);
    ASSERT_LE(r.room, a.size());
    const std::size_t n = expand(std::span(a).first(r.room), r.list);
    ASSERT_EQ(n, r.values.size()) << '"' << r.list << '"';
    for (std::size_t i = 0; i < a.size(); ++i)
      EXPECT_EQ(a[i], i < n ? r.values[i] : sentinel) << '"' << r.list << "\" value " << i;
  }
}

TEST(RangeToIarray, ExpandsItemsAndRanges) {
  const std::string long_item = std::string(300, '0') + "1-3";
  check_rows<int>(
      {
          {"1-5,8", {1, 2, 3, 4, 5, 8}},
          {"1-5,8", {1, 2, 3}, 3},
          {"1-5,8", {}, 0},
          {" 7 ,, 9\t10", {7, 9, 10}},
          {"", {}},
          {" ,\t", {}},
          {"1 - 3", {1, 0, 3}},  // the blanks make three items
          {"-5", {-5}},
          {"-5-3", {-5}},  // a leading '-' is a sign, not a range
          {"-", {0}},
          {"0-", {0}},
          {"3--5", {}},
          {"5-3", {}},
          {"3-", {}},
          {"1-2-3", {1, 2}},
          {"2-2", {2}},
          {"4-6x", {4, 5, 6}},
          {"1-3\n", {1, 2, 3}},
          {"1.5-3", {1, 2, 3}},
          {"a-c", {0}},
          {"+4-+6", {4, 5, 6}},
          {"\v4-\f\n6", {4, 5, 6}},  // atoi skips all C white space
          {"\r4-\r6", {4, 5, 6}},
          {"1e2-3", {1, 2, 3}},
          {"2-1\0,5"s, {5}},  // a NUL is an ordinary byte: "1\0" reads as 1
          {long_item, {1, 2, 3}},
          {"99999999999,-99999999999", {INT_MAX, INT_MIN}},
          {"2147483640-99999999999",
           {2147483640, 2147483641, 2147483642, 2147483643, 2147483644, 2147483645, 2147483646,
            2147483647}},
          {"2147483646-2147483647,5", {2147483646, 2147483647, 5}},
          {"-2147483648,2147483647-2147483647", {INT_MIN, INT_MAX}},
          {"1-2000000000", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // stops once full
          {"1-2000000000,1-2000000000,1-2000000000", {1, 2}, 2},
      },
      range_to_iarray, untouched_int);
}

TEST(RangeToDarray, StepsByOneFromTheStart) {
  constexpr double two_53 = 9007199254740992.0;
  check_rows<double>(
      {
          {"0.5-3", {0.5, 1.5, 2.5}},
          {"1-3.5", {1, 2, 3}},
          {"2.5-1", {}},
          {"0.25-0.25", {0.25}},
          {"1e-5", {1, 2, 3, 4, 5}},  // the exponent's '-' makes a range
          {"-1e-5", {-0.00001}},
          {"1 - 3", {1, 0, 3}},
          {"1.5d1-17,2D2", {15, 16, 17, 200}},
          {"1e+-3", {1, 2, 3}},  // "1e+" reads as 1
          {".5-2", {0.5, 1.5}},
          {"inf-2,nan,0x10", {0, 1, 2, 0, 0}},  // decimal forms only
          {"\v1-\n2", {1, 2}},
          {"1-2,3-4", {1, 2, 3}, 3},
          {"0-1e999", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // an infinite end ends with the room
          {"1e999-1e999,7", {inf, 7}},                  // infinity cannot advance: one value
          // The running value is extended: 2^53 + 1 counts, though stored it rounds to even.
          {"9007199254740992-9007199254740994", {two_53, two_53, two_53 + 2}},
          // From 2^64 on a step of 1.0 is lost even there: the range ends after one value.
          {"18446744073709551616-18446744073709551630,7", {18446744073709551616.0, 7}},
          // 2 + 2^-52 stays that, stored as 2, so the last step passes the end; a double
          // running value would lose the 2^-52 and store 9 as well.
          {"1.00000000000000022-9", {1.0000000000000002, 2, 3, 4, 5, 6, 7, 8}},
      },
      range_to_darray, untouched);
}

// Every room from 0 up: the values are the first ones of the full expansion and nothing is
// written past the room (an exactly sized heap array, checked by AddressSanitizer).
TEST(Ranges, EveryRoomGetsAPrefixOfTheFullExpansion) {
  const std::string list = "3-6, -2 ,9-9\t7-5,1-4";
  const std::vector<int> full = {3, 4, 5, 6, -2, 9, 1, 2, 3, 4};
  for (std::size_t room = 0; room <= full.size() + 2; ++room) {
    std::vector<int> ints(room, untouched_int);
    const std::size_t n = range_to_iarray(ints, list);
    ASSERT_EQ(n, std::min(room, full.size())) << "room " << room;
    EXPECT_TRUE(std::equal(ints.begin(), ints.begin() + n, full.begin())) << "room " << room;

    std::vector<double> doubles(room, untouched);
    ASSERT_EQ(range_to_darray(doubles, list), n) << "room " << room;
    EXPECT_TRUE(std::equal(doubles.begin(), doubles.begin() + n, full.begin())) << "room " << room;
  }
}

TEST(GetPosRange, ReadsOneIntegerOrOneRange) {
  struct row {
    std::string text;
    bool read;
    int first, second;  // untouched_int: the output is not written
  };
  const std::string zeros(100, '0');
  const row rows[] = {
      {"7", true, 7, 7},
      {"+7", true, 7, 7},
      {"007-010", true, 7, 10},
      {"3-5", true, 3, 5},
      {"5-3", true, 5, 3},
      {"+3-+5", true, 3, 5},
      {"3--5", true, 3, -5},
      {"0-0", true, 0, 0},
      {"99999999999", true, INT_MAX, INT_MAX},
      {"1-99999999999", true, 1, INT_MAX},
      {"2--99999999999", true, 2, INT_MIN},
      {zeros + "4-" + zeros + "5", true, 4, 5},  // no length limit
      {"-7", false, untouched_int, untouched_int},
      {"-3-5", false, untouched_int, untouched_int},
      {"a-5", false, untouched_int, untouched_int},
      {"+-5", false, untouched_int, untouched_int},
      {"+", false, untouched_int, untouched_int},
      {"12a", false, untouched_int, untouched_int},
      {" 3-5", false, untouched_int, untouched_int},
      {"", false, untouched_int, untouched_int},
      {"3\0"s, false, untouched_int, untouched_int},
      {"3-", false, 3, untouched_int},
      {"3-x", false, 3, untouched_int},
      {"3-5-7", false, 3, untouched_int},
      {"3-5 ", false, 3, untouched_int},
  };
  for (const row& r : rows) {
    int first = untouched_int, second = untouched_int;
    EXPECT_EQ(get_pos_range(r.text, first, second), r.read) << '"' << r.text << '"';
    EXPECT_EQ(first, r.first) << '"' << r.text << '"';
    EXPECT_EQ(second, r.second) << '"' << r.text << '"';
  }
}

}  // namespace
