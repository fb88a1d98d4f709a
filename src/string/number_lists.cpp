// Reading lists of numbers and integers out of a text.
#include <utility>

#include "facetor/string.hpp"
#include "string/scan.hpp"

namespace facetor {

namespace {

constexpr bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
}

// The shared skeleton: stores the value of each leading token that is all one number (integer)
// token. `read` gives the length and value of the token at the start of a text; as the
// grammar takes no separator, the token is accepted when that length reaches a separator or
// the end, so each token is scanned once.
template <typename T, typename Read>
std::size_t read_list(std::string_view text, std::span<T> values, Read read) {
  text = text.substr(0, text.find('\0'));  // a NUL ends the text, as it ends a C string
  std::size_t stored = 0;
  std::size_t i = 0;
  while (stored < values.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    if (i == text.size()) break;
    auto [length, value] = read(text.substr(i));
    std::size_t end = i + length;
    if (length == 0 || (end < text.size() && !is_separator(text[end]))) break;
    values[stored++] = value;
    i = end;
  }
  return stored;
}

}  // namespace

std::size_t string_read_doubles(std::string_view text, std::span<double> values) {
  return read_list(text, values, scan::read_number);
}

std::size_t string_read_integers(std::string_view text, std::span<int> values) noexcept {
  return read_list(text, values, [](std::string_view s) {
    std::size_t length = scan::integer_prefix(s);
    return std::pair(length, length == 0 ? 0 : scan::integer_value(s.substr(0, length)));
  });
}

}  // namespace facetor
