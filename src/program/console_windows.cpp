// The program's console on Windows: the command line in UTF-16, streams in binary mode.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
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

std::vector<std::string> names_matching(std::string_view name) {
  // The folder part as given: up to the last separator, or the drive of "C:*.stl". Only the
  // last part is a pattern, as for other Windows programs.
  std::size_t separator = name.find_last_of("\\/");
  const std::string_view folder = separator != std::string_view::npos
                                      ? name.substr(0, separator + 1)
                                  : name.size() >= 2 && name[1] == ':' ? name.substr(0, 2)
                                                                       : std::string_view();
  const std::string_view last_part = name.substr(folder.size());
  if (last_part.find_first_of("*?") == std::string_view::npos ||
      folder.find_first_of("*?") != std::string_view::npos)
    return {std::string(name)};
  const std::u16string pattern = utf8_to_utf16(name);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(reinterpret_cast<const wchar_t*>(pattern.c_str()),
                                   FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {std::string(name)};
  std::vector<std::u16string> matches;
  do {
    const std::u16string_view file = view(found.cFileName);
    if (file != u"." && file != u"..") matches.emplace_back(file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  if (matches.empty()) return {std::string(name)};
  // Name order as Windows keeps it, letter case ignored.
  std::sort(matches.begin(), matches.end(), [](const std::u16string& a, const std::u16string& b) {
    return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), int(a.size()),
                                reinterpret_cast<const wchar_t*>(b.data()), int(b.size()),
                                TRUE) == CSTR_LESS_THAN;
  });
  std::vector<std::string> names;
  for (const std::u16string& file : matches)
    names.push_back(std::string(folder) + utf16_to_utf8(file));
  return names;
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
