// The program's console on Windows: the command line in UTF-16, streams in binary mode.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "program/console.hpp"
#include "program/utf16.hpp"

namespace facetor {
namespace {

std::u16string_view view(const wchar_t* wide) {
  return {reinterpret_cast<const char16_t*>(wide), std::wcslen(wide)};
}

// The console's output code page before the program set UTF-8, given back at exit.
UINT code_page_before = 0;

void restore_code_page() { SetConsoleOutputCP(code_page_before); }

}  // namespace

program_arguments::program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 1; i < count; ++i) texts_.push_back(utf16_to_utf8(view(wide[i])));
    LocalFree(wide);
  } else {
    // No memory for the copy: the C runtime's reading in the system code page is all there is.
    for (int i = 1; i < argc; ++i) texts_.push_back(argv[i]);
  }
  for (std::string& text : texts_) pointers_.push_back(text.data());
}

void use_binary_standard_streams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
  // Messages are UTF-8; a console shows them so only with that code page. Without a console
  // there is none to set, and redirected output takes the bytes as they are.
  code_page_before = GetConsoleOutputCP();
  if (code_page_before != 0 && code_page_before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
    std::atexit(restore_code_page);
}

}  // namespace facetor
