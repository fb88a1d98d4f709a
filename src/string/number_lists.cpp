// Reading lists of numbers and integers out of a text.
#include "string.hpp"
#include "string/scan.hpp"

namespace {

constexpr bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
}

// The shared skeleton: stores `convert(token)` for each leading token that `accept` takes.
template <typename T, typename Accept, typename Convert>
std::size_t read_list(std::string_view text, std::span<T> values, Accept accept, Convert convert) {
  text = text.substr(0, text.find('\0'));  // a NUL ends the text, as it ends a C string
  std::size_t stored = 0;
  std::size_t pos = 0;
  while (stored < values.size()) {
    std::string_view token = scan::next_token(text, pos, is_separator);
    if (token.empty() || !accept(token)) break;
    values[stored++] = convert(token);
  }
  return stored;
}

}  // namespace

std::size_t string_read_doubles(std::string_view text, std::span<double> values) {
  return read_list(text, values, is_a_number, scan::number_value);
}

std::size_t string_read_integers(std::string_view text, std::span<int> values) {
  return read_list(text, values, is_an_integer, scan::integer_value);
}
