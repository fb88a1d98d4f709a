/*
 * Formats printf-style messages onto a stream or the end of a string, and separately turns names
 * holding control bytes into printable text.
 */
#include "program/messages.hpp"

#include <algorithm>
#include <cstdarg>

namespace facetor {

void say(message_sink to, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  if (to.text) {
    std::va_list again;
    // The measuring pass uses up the list it reads, so it gets a copy and args stays fresh for the
    // writing pass.
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    // A formatting error (negative) or an empty result leaves the text as it was.
    if (length > 0) {
      std::size_t start = to.text->size();
      to.text->resize(start + static_cast<std::size_t>(length) + 1);  // room for the NUL
      std::vsnprintf(to.text->data() + start, static_cast<std::size_t>(length) + 1, format, args);
      // Takes the NUL off again: "abc" added to 5 bytes makes the size 9, then 8.
      to.text->pop_back();
    }
  } else {
    std::vfprintf(to.stream, format, args);
    std::fflush(to.stream);
  }
  va_end(args);
}

std::string shown_name(std::string_view name) {
  // Unsigned, so UTF-8 bytes from 0x80 up don't turn negative and pass as below 0x20.
  auto is_control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
  if (std::none_of(name.begin(), name.end(), is_control)) return std::string(name);
  constexpr std::string_view hex = "0123456789abcdef";
  std::string shown;
  for (char c : name) {
    // Unsigned keeps both hex indexes within 0 to 15: 0x1b gives hex[1] and hex[11], "1b".
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n')
      shown += "\\n";
    else if (c == '\t')
      shown += "\\t";
    else if (c == '\r')
      shown += "\\r";
    else if (c == '\\')
      shown += "\\\\";
    else if (is_control(byte))
      (shown += "\\x") += {hex[byte >> 4], hex[byte & 15]};
    else
      shown += c;
  }
  return shown;
}

}  // namespace facetor
