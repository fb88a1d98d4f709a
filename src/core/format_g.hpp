// "%g" formatting of coordinates, the way the converter writes every one of them, and the
// reading of the numbers exporters write that lets ASCII coordinates skip the double.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace facetor {

// Writes `value` into [first, last) exactly as printf("%g") writes it in the "C" locale (six
// significant digits, two-digit exponents). Same contract as std::to_chars: on success `ptr` is
// one past the last character written; 16 bytes are always enough room.
std::to_chars_result format_g(char* first, char* last, double value);

// The same text as format_g(first, last, double(value)), by a path of its own for floats (the
// coordinates of binary STL): 24 significant bits take 64-bit integer arithmetic only.
std::to_chars_result format_float_g(char* first, char* last, float value);

// A number token as exporters write it, read without a double: [+|-] digits with a point
// somewhere, an exponent of e or E and one to three digits, at most 15 significant digits.
struct decimal_number {
  std::uint64_t significand = 0;  // the digits, the point left out: below 10^15
  int exponent = 0;               // the value is significand * 10^exponent
  bool negative = false;
  std::size_t length = 0;  // of the token; 0 for any other token
};

// Reads the token at the start of `token`; a length of 0 leaves it to the general reader.
decimal_number read_decimal(std::string_view token);

// The double nearest to `number`, as the general reader takes it, where one IEEE operation on
// two exact doubles gives it (a power of ten within +/-22); false otherwise.
bool decimal_value(const decimal_number& number, double& value);

// What format_decimal_g did: the length of the token it read (0 when it left the token to the
// general path, writing nothing) and one past the text it wrote.
struct decimal_g_result {
  std::size_t length;
  char* ptr;
};

// The text that format_g writes for the value of the number token at the start of `token`,
// straight from its digits, for the tokens read_decimal takes whose value lies from 1e-90 to
// below 1e91, or is zero. A token halfway between two texts of six digits, where only the
// double's bits can say which way it rounds, goes through decimal_value and format_g. It
// leaves any other token to the general path (length 0). Needs 17 bytes of room, as format_g.
decimal_g_result format_decimal_g(char* first, char* last, std::string_view token);

}  // namespace facetor
