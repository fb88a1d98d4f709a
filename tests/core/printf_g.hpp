// The reference the coordinate formatters are checked against: printf("%g").
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace facetor {

// What printf("%g") writes for `value`, with the sign of a negative NaN that the GNU C library
// writes and the formatters write on every platform (other C libraries drop it).
inline std::string printf_g(double value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%g", value);
  std::string written(text, static_cast<std::size_t>(length));
  if (std::isnan(value) && std::signbit(value) && written[0] != '-') written.insert(0, "-");
  return written;
}

}  // namespace facetor
