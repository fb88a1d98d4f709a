// What only Windows has: one file under several spellings of its name, '\' between folders,
// patterns the program expands itself, cmd's redirections, the read-only attribute, and stop
// requests from the console.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "program/process.hpp"

namespace {

const std::string triangle_stl = "vertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n";
const std::string triangle_dat = "3 11 1 2 3 4 5 6 7 8 9\n";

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
  std::vector<std::string> spellings = {
      "LONG INPUT NAME.STL", "long input name.stl", ".\\Long Input Name.stl",
      dir / input,           backslashed,           "./sub/../Long Input Name.stl"};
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

TEST(FilesWindows, BackslashesSeparateFolders) {
  temp_dir dir;
  write_file(dir / "in.stl", triangle_stl);
  std::filesystem::create_directory(native_path(dir / "sub"));
  // A part's name is its file's name without the folder.
  process_result run = run_facetor({"--part", "in.stl", "sub\\part.dat"}, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(dir / "sub/part.dat").substr(0, 24), "0 part\n0 Name: part.dat\n");
  // A batch's output folder given with its final backslash.
  run = run_facetor({"--each", "-d", "sub\\", "in.stl"}, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(read_file(dir / "sub/in.dat"), "<missing>");
}

TEST(FilesWindows, NamesWithWildcardsAreExpandedInNameOrder) {
  // Windows' shells pass patterns on: the program expands them, as Windows programs do.
  temp_dir dir;
  const std::string unicode_base =
      "\xc3\x9c"
      "n"
      "\xc3\xaf"
      "c"
      "\xc3\xb6"
      "d"
      "\xc3\xa9";  // Ünïcödé
  const std::string unicode = unicode_base + ".stl";
  for (const std::string& name : {std::string("b.stl"), std::string("a.stl"), unicode,
                                  std::string("c.STL"), std::string("note.txt")})
    write_file(dir / name, triangle_stl);
  std::filesystem::create_directory(native_path(dir / "sub"));
  write_file(dir / "sub/d.stl", triangle_stl);

  process_result run = run_facetor({"--each", "--stats", "*.stl"}, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  std::vector<std::string> reported;  // the name before each file's counts, in order
  for (std::size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1)
    reported.push_back(run.err.substr(at, run.err.find(": ", at) - at));
  EXPECT_EQ(reported, (std::vector<std::string>{"a.stl", "b.stl", "c.STL", unicode, "total"}))
      << run.err;
  for (const std::string& name :
       {std::string("a"), std::string("b"), std::string("c"), unicode_base})
    EXPECT_EQ(read_file(dir / (name + ".dat")), triangle_dat) << name;
  EXPECT_EQ(read_file(dir / "note.dat"), "<missing>");

  struct row {
    std::vector<std::string> args;
    int exit_status;
    std::string out, err;
  };
  const row rows[] = {
      // The folder stays as given.
      {{"--each", "sub\\*.stl"}, 0, "", ""},
      // One match is one name, so a single run takes it; three are too many.
      {{"\xc3\x9c*.stl", "one.dat"}, 0, "", ""},
      {{"?.stl"}, 2, "", "Too many file names (3); --each converts each of them.\n"},
      // A pattern that matches nothing keeps its message.
      {{"--each", "none*.stl", "a.stl"}, 1, "Cannot open STL file none*.stl for reading.\n", ""},
      {{"no*\\a.stl"}, 1, "Cannot open STL file no*\\a.stl for reading.\n", ""},
      // Option values are never names.
      {{"--part", "--title", "*.stl", "a.stl", "title.dat"}, 0, "", ""},
  };
  for (const row& r : rows) {
    run = run_facetor(r.args, dir.path);
    EXPECT_EQ(run.exit_status, r.exit_status) << r.args[0];
    EXPECT_EQ(run.out, r.out) << r.args[0];
    EXPECT_EQ(run.err.substr(0, r.err.size()), r.err) << r.args[0];
  }
  EXPECT_EQ(read_file(dir / "sub/d.dat"), triangle_dat);
  EXPECT_EQ(read_file(dir / "one.dat"), triangle_dat);
  EXPECT_EQ(read_file(dir / "title.dat").substr(0, 8), "0 *.stl\n");
}

// Runs `line` with cmd in `folder`, as a user types it; its exit status.
// Waits for the child to end; its exit code, or 9999 when there is none.
DWORD exit_code_of(PROCESS_INFORMATION& child) {
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 9999;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return code;
}

DWORD run_through_cmd(const std::string& folder, const std::string& line) {
  std::wstring command = L"cmd.exe /d /s /c \"" + native_path(line).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      native_path(folder).c_str(), &startup, &child))
    return 9999;
  return exit_code_of(child);
}

TEST(FilesWindows, StandardStreamsRedirectedByCmd) {
  temp_dir dir;
  std::string program = FACETOR_EXE;
  std::replace(program.begin(), program.end(), '/', '\\');
  program = "\"" + program + "\"";
  struct row {
    const char* line;  // after the program
    DWORD exit_status;
    const char* output;  // the file that gets the conversion, or none
    std::string said;    // what said.txt gets
  };
  const row rows[] = {
      {" - out.dat < in.stl > said.txt", 0, "out.dat", ""},
      {" in.stl - > out.dat 2> said.txt", 0, "out.dat", ""},
      {" - - < in.stl > out.dat 2> said.txt", 0, "out.dat", ""},
      {" --each *.stl > said.txt", 0, "in.dat", ""},
      // Appending to the input, or naming standard input as the output: proven the same file,
      // so refused, and the input kept.
      {" in.stl - >> in.stl 2> said.txt", 1, nullptr,
       "Cannot convert STL file in.stl into itself.\n"},
      {" - in.stl < in.stl > said.txt", 1, nullptr, "Cannot convert STL file - into itself.\n"},
  };
  for (const row& r : rows) {
    write_file(dir / "in.stl", triangle_stl);
    for (const char* name : {"out.dat", "in.dat", "said.txt"})
      std::filesystem::remove(native_path(dir / name));
    EXPECT_EQ(run_through_cmd(dir.path, program + r.line), r.exit_status) << r.line;
    EXPECT_EQ(read_file(dir / "said.txt"), r.said) << r.line;
    EXPECT_EQ(read_file(dir / "in.stl"), triangle_stl) << r.line;
    if (r.output) {
      EXPECT_EQ(read_file(dir / r.output), triangle_dat) << r.line;
    }
  }
  // A pipe from another program.
  EXPECT_EQ(run_through_cmd(dir.path, "type in.stl | " + program + " - out.dat"), 0u);
  EXPECT_EQ(read_file(dir / "out.dat"), triangle_dat);
}

TEST(FilesWindows, StandardStreamsMissingAtStartAreTheNullDevice) {
  // Started without standard handles: output "-" is written to nowhere rather than refused.
  // (Wine gives such a program its own streams in their place, so there this shows only that
  // nothing fails.)
  temp_dir dir;
  write_file(dir / "in.stl", triangle_stl);
  auto run = [&](std::wstring arguments) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // and every handle null
    std::wstring command = L"facetor " + arguments;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(native_path(FACETOR_EXE).c_str(), command.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, native_path(dir.path).c_str(), &startup, &child))
      return DWORD{9999};
    return exit_code_of(child);
  };
  EXPECT_EQ(run(L"in.stl -"), 0u);
  EXPECT_EQ(run(L"missing.stl out.dat"), 1u);
  EXPECT_EQ(run(L"in.stl out.dat"), 0u);
  EXPECT_EQ(read_file(dir / "out.dat"), triangle_dat);
}

// The temporary outputs in `folder`.
std::vector<std::string> temporary_files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(native_path(folder))) {
    std::string name = utf8_path(entry.path().filename());
    if (name.starts_with(".facetor-")) names.push_back(name);
  }
  return names;
}

TEST(FilesWindows, AReadOnlyFileIsNotReplaced) {
  // Writing in place would be refused; replacing by rename must not get past the attribute.
  temp_dir dir;
  write_file(dir / "in.stl", triangle_stl);
  const std::string earlier = "3 4 an earlier conversion that must survive\n";
  write_file(dir / "locked.dat", earlier);
  const std::wstring locked = native_path(dir / "locked.dat").wstring();
  ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  process_result run = run_facetor({"in.stl", "locked.dat"}, dir.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "Cannot open DAT file locked.dat for writing.\n");
  EXPECT_EQ(read_file(dir / "locked.dat"), earlier);
  EXPECT_EQ(temporary_files(dir.path), std::vector<std::string>{});
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
}

// The test's own answer to a console stop request: it goes on, while the program it started
// gets the same request.
BOOL WINAPI carry_on(DWORD) { return TRUE; }

TEST(FilesWindows, StopRequestsFromTheConsoleRemoveTheTemporaryOutput) {
  // A console stop request reaches every program on the console, ctest's too: the test runs only
  // in a console of its own, which tests/CMakeLists.txt makes under Wine with a terminal.
  if (std::getenv("FACETOR_OWN_CONSOLE") == nullptr)
    GTEST_SKIP() << "needs a console of its own (FACETOR_OWN_CONSOLE set): ctest runs it so as "
                    "console_stop_requests";
  ASSERT_TRUE(SetConsoleCtrlHandler(carry_on, TRUE));
  const std::string earlier = "3 4 an earlier conversion that must survive\n";
  std::string half;
  for (int i = 0; i < 20000; ++i) half += triangle_stl;
  for (DWORD request : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    SCOPED_TRACE(request == CTRL_C_EVENT ? "Ctrl-C" : "Ctrl-Break");
    temp_dir dir;
    write_file(dir / "out.dat", earlier);
    // The program reads a pipe that the test keeps open, so it is at mid-run when stopped.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input_read = nullptr, input_write = nullptr;
    ASSERT_TRUE(CreatePipe(&input_read, &input_write, &inherit, 0));
    SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"facetor - out.dat";
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(native_path(FACETOR_EXE).c_str(), command.data(), nullptr, nullptr,
                               TRUE, 0, nullptr, native_path(dir.path).c_str(), &startup, &child));
    CloseHandle(input_read);
    CloseHandle(child.hThread);
    DWORD written = 0;
    EXPECT_TRUE(
        WriteFile(input_write, half.data(), static_cast<DWORD>(half.size()), &written, nullptr));
    // The temporary file is there once the program has taken the input in.
    for (int wait = 0; wait < 200 && temporary_files(dir.path).empty(); ++wait) Sleep(50);
    EXPECT_EQ(temporary_files(dir.path).size(), 1u);
    if (!GenerateConsoleCtrlEvent(request, 0)) {
      // Wine's consoles send Ctrl-C alone.
      EXPECT_EQ(request, DWORD{CTRL_BREAK_EVENT}) << "error " << GetLastError();
      std::cout << "[  NOTE    ] this console cannot send Ctrl-Break: error " << GetLastError()
                << "\n";
      TerminateProcess(child.hProcess, 1);
      CloseHandle(input_write);
      CloseHandle(child.hProcess);
      continue;
    }
    const DWORD ended = WaitForSingleObject(child.hProcess, 30000);
    EXPECT_EQ(ended, WAIT_OBJECT_0);
    if (ended != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
    CloseHandle(input_write);
    CloseHandle(child.hProcess);
    EXPECT_EQ(temporary_files(dir.path), std::vector<std::string>{});
    EXPECT_EQ(read_file(dir / "out.dat"), earlier);
  }
  SetConsoleCtrlHandler(carry_on, FALSE);
}

}  // namespace
