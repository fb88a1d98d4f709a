// Fuzz target: line cleaning, keyword search, the token tests and the list readers.
// Properties: is_a_number and is_an_integer agree with an automaton written apart from the
// module's scanner; every double read equals what strtod gives for its token (d read as e),
// every int the token's value clamped to the int range; the readers store exactly the leading
// tokens that pass, never more than the room, and touch nothing behind what they stored;
// clean_line and in_string agree with plain references.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "facetor/string.hpp"
#include "fuzz_support.hpp"
#include "reference_numbers.hpp"

using namespace facetor;

namespace {

constexpr bool separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
}

// The leading tokens of `text` that `accepted` takes, at most `room` of them.
template <typename Accept>
std::vector<std::string_view> leading_tokens(std::string_view text, std::size_t room,
                                             Accept accepted) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (tokens.size() < room) {
    while (i < text.size() && separator(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !separator(text[end])) ++end;
    if (end == i || !accepted(text.substr(i, end - i))) break;
    tokens.push_back(text.substr(i, end - i));
    i = end;
  }
  return tokens;
}

void check_token_tests(std::string_view s) {
  fuzz::require(is_a_number(s) == ref::is_number_token(s), "is_a_number agrees with the automaton",
                ref::is_number_token(s) ? "number" : "no number", s);
  fuzz::require(is_an_integer(s) == ref::is_integer_token(s), "is_an_integer agrees",
                ref::is_integer_token(s) ? "integer" : "no integer", s);
  // Every integer token is a number token.
  fuzz::require(!is_an_integer(s) || is_a_number(s), "an integer is a number", {}, s);
}

void check_clean_line(std::string_view line) {
  std::string_view expected = line.substr(0, line.find_first_of(std::string_view("\0\n\r", 3)));
  expected = expected.substr(0, expected.find_last_not_of(" \t") + 1);
  expected.remove_prefix(std::min(expected.find_first_not_of(" \t"), expected.size()));
  std::string_view cleaned = clean_line(line);
  fuzz::require(cleaned == expected, "clean_line", expected, cleaned);
  fuzz::require(cleaned.empty() || (cleaned.data() >= line.data() &&
                                    cleaned.data() + cleaned.size() <= line.data() + line.size()),
                "clean_line returns a view into its line");
}

void check_in_string(std::string_view text, std::string_view word) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  std::ptrdiff_t expected = -1;
  for (std::size_t i = 0; expected < 0 && i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && fold(text[i + k]) == fold(word[k])) ++k;
    if (k == word.size()) expected = static_cast<std::ptrdiff_t>(i);
  }
  fuzz::require(in_string(text, word) == expected, "in_string finds the first match", word, text);
}

// Reads `text` with `read` into room for `room` values and compares what was stored with the
// leading tokens that `accepted` takes, each converted by `value`.
template <typename T, typename Read, typename Accept, typename Value>
void check_read_list(std::string_view text, std::size_t room, Read read, Accept accepted,
                     Value value, std::string_view what) {
  constexpr T untouched = T(-777.125);
  std::array<T, 8> values;
  values.fill(untouched);
  std::size_t stored = read(text, std::span(values).first(room));
  auto tokens = leading_tokens(text, room, accepted);
  fuzz::require(stored == tokens.size(), what, "a value per leading token", text);
  for (std::size_t i = 0; i < values.size(); ++i) {
    fuzz::require(ref::same(values[i], i < stored ? value(tokens[i]) : untouched), what,
                  "each value as the C library reads its token, none past the count",
                  i < stored ? tokens[i] : "(past the count)");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_token_tests(text);
  check_clean_line(text);

  // The list readers take the whole text; the room (0 to 8) comes from its first byte.
  std::size_t room = size == 0 ? 3 : data[0] % 9;
  check_read_list<double>(text, room, string_read_doubles, ref::is_number_token, ref::double_value,
                          "string_read_doubles");
  check_read_list<int>(text, room, string_read_integers, ref::is_integer_token, ref::int_value,
                       "string_read_integers");

  // Each token of the text on its own, so that a long list exercises the token tests too.
  for (std::string_view token : leading_tokens(text, 64, [](std::string_view) { return true; }))
    check_token_tests(token);

  // A word cut from the middle of the text is found, or the part after a separator byte.
  fuzz::reader in(data, size);
  std::string_view haystack = in.text(fuzz::text_separator);
  std::string_view word = in.rest();
  if (haystack.size() == size) word = text.substr(size / 2, 1 + size % 4);
  check_in_string(haystack, word);
  return 0;
}
