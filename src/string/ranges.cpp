// Expanding lists of values and ranges such as "1-5,8" into arrays.
#include <cmath>

#include "facetor/string.hpp"
#include "string/extended.hpp"
#include "string/scan.hpp"

namespace facetor {

namespace {

constexpr bool is_item_separator(char c) { return c == ',' || c == ' ' || c == '\t'; }

std::string_view skip_c_space(std::string_view s) {
  while (!s.empty() && scan::is_c_space(s.front())) s.remove_prefix(1);
  return s;
}

// What atoi reads: C white space, then the longest integer token, clamped to the int range;
// 0 when no integer stands there.
int leading_int(std::string_view s) {
  s = skip_c_space(s);
  std::size_t length = scan::integer_prefix(s);
  return length == 0 ? 0 : scan::integer_value(s.substr(0, length));
}

// What atof reads, decimal forms only: C white space, then the longest number token (d/D
// exponents included); 0 when no number stands there.
double leading_double(std::string_view s) {
  s = skip_c_space(s);
  std::size_t length = scan::number_prefix(s);
  return length == 0 ? 0.0 : scan::number_value(s.substr(0, length));
}

// Stores first, first + 1, ... up to last from values[stored] on while there is room; returns
// the new count. Stops at `last` itself, so a range ending at the largest int cannot overflow.
std::size_t fill_range(std::span<int> values, std::size_t stored, int first, int last) {
  if (first > last) return stored;
  for (int v = first; stored < values.size(); ++v) {
    values[stored++] = v;
    if (v == last) break;
  }
  return stored;
}

// The running value is carried with a 64-bit significand and rounded to double only where it
// is stored: near 2^53 steps that double would lose still count. From 2^64 on a step of 1.0
// is lost there too, and the range ends instead of storing the same value again and again.
std::size_t fill_range(std::span<double> values, std::size_t stored, double first, double last) {
  if (std::isnan(first) || std::isnan(last) || first > last) return stored;
  // A step leaves an infinite start as it is: it is stored once.
  if (std::isinf(first)) {
    if (stored < values.size()) values[stored++] = first;
    return stored;
  }
  const extended::number one = extended::from_double(1.0);
  const extended::number end = extended::from_double(std::isinf(last) ? 0.0 : last);
  auto within = [&](extended::number v) { return std::isinf(last) || extended::at_most(v, end); };
  for (extended::number v = extended::from_double(first); stored < values.size() && within(v);) {
    values[stored++] = extended::to_double(v);
    const extended::number next = extended::add(v, one);
    if (extended::same(next, v)) break;
    v = next;
  }
  return stored;
}

// The shared walk over the items of `list`; it ends as soon as `values` is full, since no
// later item could store anything.
template <typename T, typename Read>
std::size_t expand(std::span<T> values, std::string_view list, Read read) {
  std::size_t stored = 0;
  std::size_t pos = 0;
  while (stored < values.size()) {
    const std::string_view item = scan::next_token(list, pos, is_item_separator);
    if (item.empty()) break;
    // A leading '-' is a sign, so "-5-3" is the single value -5.
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos || dash == 0)
      values[stored++] = read(item);
    else
      stored = fill_range(values, stored, read(item.substr(0, dash)), read(item.substr(dash + 1)));
  }
  return stored;
}

}  // namespace

std::size_t range_to_iarray(std::span<int> values, std::string_view list) noexcept {
  return expand(values, list, leading_int);
}

std::size_t range_to_darray(std::span<double> values, std::string_view list) {
  return expand(values, list, leading_double);
}

bool get_pos_range(std::string_view text, int& first, int& second) noexcept {
  if (!text.empty() && text.front() == '-') return false;
  if (is_an_integer(text)) {
    first = second = scan::integer_value(text);
    return true;
  }
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view start = text.substr(0, dash);
  const std::string_view end = text.substr(dash + 1);
  if (!is_an_integer(start)) return false;
  first = scan::integer_value(start);
  if (!is_an_integer(end)) return false;
  second = scan::integer_value(end);
  return true;
}

}  // namespace facetor
