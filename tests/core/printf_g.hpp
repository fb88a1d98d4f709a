// The reference the coordinate formatters are checked against: printf("%g").
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace facetor {

// What printf("%g") writes for `value`, with the sign of a negative NaN that the GNU C library
// writes and the formatters write on every platform (other C libraries drop it).
inline std::string printf_g(double value) {
  char text[33] = "-";  // the sign, in case the C library leaves it out
  const auto length = static_cast<std::size_t>(std::snprintf(text + 1, 32, "%g", value));
  const bool sign_left_out = std::isnan(value) && std::signbit(value) && text[1] != '-';
  return sign_left_out ? std::string(text, length + 1) : std::string(text + 1, length);
}

}  // namespace facetor
