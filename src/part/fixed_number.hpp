// Numbers of a part as the LDraw library writes them: fixed point with at most a few decimals,
// no trailing zeros, no exponent, never "-0". Also the rounded value itself, by which the
// part's vertices are welded: two coordinates are one when their texts are equal.
#pragma once

#include <charconv>
#include <cstddef>

namespace facetor {

// --- Limits ----------------------------------------------------------------------------------
// The decimals a part may ask for: 0 to 6.
inline constexpr int max_fixed_decimals = 6;
// Room enough for any text written here: a sign, the 309 integer digits of the largest double,
// a point and six decimals (NaN and infinity take less).
inline constexpr std::size_t fixed_room = 1 + 309 + 1 + max_fixed_decimals;

// --- Writing ---------------------------------------------------------------------------------
// Writes `value` rounded to at most `decimals` places (0 to 6): the decimal nearest the double,
// ties broken as printf("%.*f") breaks them; then trailing zeros and a bare point taken off,
// and a value that rounds to zero written "0" whatever its sign. NaN and infinity are written
// as printf writes them. Same contract as std::to_chars: on success `ptr` is one past the last
// character written; nothing is written past `last`, and fixed_room bytes are always enough.
// Values whose magnitude times 10^decimals is below 2^52 (every coordinate of a real part)
// take a path in double arithmetic of their own; larger ones take format_fixed_plain.
std::to_chars_result format_fixed(char* first, char* last, double value, int decimals);

// The same text by the plain way: snprintf("%.*f"), then trimmed. The program never sets a
// locale, so the point is '.'. Slow; the reference that format_fixed is held to.
std::to_chars_result format_fixed_plain(char* first, char* last, double value, int decimals);

// --- Welding ---------------------------------------------------------------------------------
// The double nearest to the text format_fixed writes for (`value`, `decimals`), zero always
// +0: two values have equal texts exactly when their rounded values are equal (and so have
// equal bits), so the rounded value serves as a welding key. NaN and infinity come back as
// they are.
double round_fixed(double value, int decimals);

}  // namespace facetor
