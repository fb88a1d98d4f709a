// What only Windows has: one file under several spellings of its name, and stop requests from
// the console.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program/process.hpp"

namespace {

const std::string triangle_stl = "vertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n";

// The 8.3 short name of `path`, or "" when the file system keeps none.
std::string short_name(const std::string& path) {
  std::wstring wide = native_path(path).wstring();
  DWORD room = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (room == 0) return "";
  std::wstring short_path(room, L'\0');
  DWORD length = GetShortPathNameW(wide.c_str(), short_path.data(), room);
  if (length == 0 || length >= room) return "";
  short_path.resize(length);
  return short_path == wide ? "" : utf8_path(short_path);
}

TEST(FilesWindows, OneFileUnderAnotherSpellingIsTheInput) {
  temp_dir dir;
  const std::string input = "Long Input Name.stl";
  write_file(dir / input, triangle_stl);
  std::string backslashed = dir / input;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  std::vector<std::string> spellings = {"LONG INPUT NAME.STL", "long input name.stl",
                                        ".\\Long Input Name.stl", dir / input, backslashed,
                                        "./sub/../Long Input Name.stl"};
  std::filesystem::create_directory(native_path(dir / "sub"));
  if (std::string alias = short_name(dir / input); alias.empty())
    std::cout << "[  NOTE    ] no 8.3 short name on this file system\n";
  else
    spellings.push_back(alias);
  for (const std::string& output : spellings) {
    process_result run = run_facetor({input, output}, dir.path);
    EXPECT_EQ(run.exit_status, 1) << output;
    EXPECT_EQ(run.out, "Cannot convert STL file " + input + " into itself.\n") << output;
    EXPECT_EQ(read_file(dir / input), triangle_stl) << output;
  }
}

}  // namespace
