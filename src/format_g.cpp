#include "format_g.hpp"

std::to_chars_result format_g(char* first, char* last, double value) {
  return std::to_chars(first, last, value, std::chars_format::general, 6);
}
