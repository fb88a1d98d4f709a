// "%g" formatting of doubles, the way the converter writes every coordinate.
#pragma once

#include <charconv>

namespace facetor {

// Writes `value` into [first, last) exactly as printf("%g") writes it in the "C" locale (six
// significant digits, two-digit exponents). Same contract as std::to_chars: on success `ptr` is
// one past the last character written; 16 bytes are always enough room.
std::to_chars_result format_g(char* first, char* last, double value);

}  // namespace facetor
