// The program's message lines: where they go, and how file names appear in them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace facetor {

// Where lines go: straight to `stream`, or, when `text` is set, appended to it for the caller
// to print later (a batch converting files at once prints each file's lines in name order).
struct message_sink {
  std::FILE* stream = stdout;
  std::string* text = nullptr;
};

// Writes one line, formatted as printf formats it, to `to`; a stream is flushed at once, so
// that messages keep their order with other output.
// (MinGW's printf follows the GNU dialect in C++, where libstdc++ asks for it, not the
// Microsoft one that the compiler otherwise checks formats against.)
#ifdef __MINGW32__
[[gnu::format(gnu_printf, 2, 3)]]
#else
[[gnu::format(printf, 2, 3)]]
#endif
void say(message_sink to, const char* format, ...);

// A file name, or any other text from the command line, as messages show it: a text holding
// control bytes (below 0x20, or 0x7F) shows them as C escapes (\n, \t, \r, \x1b), and its
// backslashes doubled, so that it cannot forge a message line or drive a terminal; any other
// text shows as it is.
std::string shown_name(std::string_view name);

}  // namespace facetor
