// Fuzz target: expanding range lists and reading one position range.
// Properties: range_to_iarray and range_to_darray store exactly the values that a plain
// expansion of the list gives, never more than the room and nothing behind what they stored;
// a range whose values far outrun the room still ends at once; get_pos_range agrees with a
// reference on its answer and on which outputs it wrote. The reference steps ranges of doubles
// in the x86 extended type, whose 64-bit significand defines them; where long double is
// another type, only ranges of ints are compared.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "facetor/string.hpp"
#include "fuzz_support.hpp"
#include "reference_numbers.hpp"

using namespace facetor;

namespace {

constexpr bool has_x86_extended = std::numeric_limits<long double>::digits == 64;

constexpr bool c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The items of a list: runs of characters other than comma, blank and tab.
std::vector<std::string_view> items(std::string_view list) {
  std::vector<std::string_view> found;
  std::size_t i = 0;
  for (;;) {
    i = list.find_first_not_of(", \t", i);
    if (i == std::string_view::npos) break;
    std::size_t end = std::min(list.find_first_of(", \t", i), list.size());
    found.push_back(list.substr(i, end - i));
    i = end;
  }
  return found;
}

// What atoi reads at the start of `s`: white space, then the longest integer token, its value
// clamped to the int range; 0 when no integer stands there.
int atoi_prefix(std::string_view s) {
  while (!s.empty() && c_space(s.front())) s.remove_prefix(1);
  std::size_t n = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return ref::is_integer_token(s.substr(0, n)) ? ref::int_value(s.substr(0, n)) : 0;
}

// What atof reads at the start of `s`: white space, then the longest number token.
double atof_prefix(std::string_view s) {
  while (!s.empty() && c_space(s.front())) s.remove_prefix(1);
  std::size_t n = ref::number_automaton::longest_prefix(s);
  return n == 0 ? 0.0 : ref::double_value(s.substr(0, n));
}

// The values a list expands into, at most `room` of them. A range is an item with a '-' after
// its first character; its running value steps by one and is kept in extended precision.
template <typename T, typename Read>
std::vector<T> expand(std::string_view list, std::size_t room, Read read) {
  std::vector<T> values;
  for (std::string_view item : items(list)) {
    std::size_t dash = item.find('-');
    if (dash == 0 || dash == std::string_view::npos) {
      if (values.size() < room) values.push_back(read(item));
      continue;
    }
    T first = read(item.substr(0, dash));
    T last = read(item.substr(dash + 1));
    for (long double v = first; v <= last && values.size() < room; v += 1) {
      values.push_back(static_cast<T>(v));
      if (v + 1 == v) break;  // from 2^64 on a step of one is lost: the range ends
    }
  }
  return values;
}

// Runs `range_to_array` on `list` with room for `room` values, in a larger array, and compares
// what it stored with the expansion that `read` gives the numbers.
template <typename T, typename RangeToArray, typename Read>
void check_array(std::string_view list, std::size_t room, RangeToArray range_to_array, Read read,
                 std::string_view what) {
  constexpr T untouched = T(-777.25);
  std::vector<T> values(room + 4, untouched);
  std::size_t stored = range_to_array(std::span(values).first(room), list);
  std::vector<T> expected = expand<T>(list, room, read);
  fuzz::require(stored <= room, what, "no more values than the room", list);
  fuzz::require(stored == expected.size(), what, "as many values as the list gives", list);
  for (std::size_t i = 0; i < values.size(); ++i) {
    fuzz::require(ref::same(values[i], i < stored ? expected[i] : untouched), what,
                  "the list's values, nothing behind them", list);
  }
}

void check_pos_range(std::string_view text) {
  constexpr int untouched = -777;
  bool expected = false;
  int first = untouched;
  int second = untouched;
  std::size_t dash = text.find('-');
  if (!text.empty() && text.front() == '-') {
  } else if (ref::is_integer_token(text)) {
    first = second = ref::int_value(text);
    expected = true;
  } else if (dash != std::string_view::npos && ref::is_integer_token(text.substr(0, dash))) {
    first = ref::int_value(text.substr(0, dash));
    if (ref::is_integer_token(text.substr(dash + 1))) {
      second = ref::int_value(text.substr(dash + 1));
      expected = true;
    }
  }
  int a = untouched;
  int b = untouched;
  bool read = get_pos_range(text, a, b);
  fuzz::require(read == expected, "get_pos_range accepts the right texts", {}, text);
  fuzz::require(a == first && b == second, "get_pos_range writes the right outputs", {}, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::reader in(data, size);
  std::size_t room = in.byte() % 65;
  std::string_view list = in.rest();
  check_array<int>(list, room, range_to_iarray, atoi_prefix, "range_to_iarray");
  if (has_x86_extended)
    check_array<double>(list, room, range_to_darray, atof_prefix, "range_to_darray");
  check_pos_range(list);
  return 0;
}
