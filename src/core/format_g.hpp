// "%g" formatting of coordinates, the way the converter writes every one of them.
#pragma once

#include <charconv>

namespace facetor {

// Writes `value` into [first, last) exactly as printf("%g") writes it in the "C" locale (six
// significant digits, two-digit exponents). Same contract as std::to_chars: on success `ptr` is
// one past the last character written; 16 bytes are always enough room.
std::to_chars_result format_g(char* first, char* last, double value);

// The same text as format_g(first, last, double(value)), by a path of its own for floats (the
// coordinates of binary STL): 24 significant bits take 64-bit integer arithmetic only.
std::to_chars_result format_float_g(char* first, char* last, float value);

}  // namespace facetor
