// Runs the program through CreateProcessW, its standard streams on pipes.
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "program/process.hpp"
#include "program/utf16.hpp"

namespace {

std::wstring wide(std::string_view utf8) {
  std::u16string text = facetor::utf8_to_utf16(utf8);
  return std::wstring(text.begin(), text.end());
}

// `arg` quoted so that the program reads it back unchanged: backslashes are doubled only
// where a quote follows them.
std::wstring command_word(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(arg);
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::string drain(HANDLE pipe) {
  std::string text;
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
  CloseHandle(pipe);
  return text;
}

// A pipe whose `child_end` (0 for reading, 1 for writing) the child inherits.
void make_pipe(HANDLE ends[2], int child_end) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(&ends[0], &ends[1], &inherit, 0)) throw std::runtime_error("CreatePipe");
  SetHandleInformation(ends[1 - child_end], HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

process_result run_facetor(const std::vector<std::string>& args, const run_setup& setup) {
  HANDLE in_pipe[2], out_pipe[2], err_pipe[2];
  make_pipe(in_pipe, 0);
  make_pipe(out_pipe, 1);
  make_pipe(err_pipe, 1);
  // Closed before the child exists, so that its very first write fails.
  if (setup.output_unread) CloseHandle(out_pipe[0]);
  HANDLE input_file = INVALID_HANDLE_VALUE;
  if (!setup.input_file.empty()) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Backup semantics let a folder be opened too.
    input_file = CreateFileW((native_path(setup.cwd) / native_path(setup.input_file)).c_str(),
                             GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (input_file == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot open " + setup.input_file);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_file != INVALID_HANDLE_VALUE ? input_file : in_pipe[0];
  startup.hStdOutput = out_pipe[1];
  startup.hStdError = err_pipe[1];
  const std::wstring program = wide(FACETOR_EXE);
  std::wstring command = command_word(program);
  for (const std::string& arg : args) command += L" " + command_word(wide(arg));
  PROCESS_INFORMATION child{};
  // Wine now and then fails to start a program with ERROR_INTERNAL_ERROR, a fault of its own
  // that a new try mends; any other failure is the test's.
  bool started = false;
  for (int tries = 0; !started && tries < 3; ++tries) {
    started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             wide(setup.cwd).c_str(), &startup, &child);
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  for (HANDLE child_end : {in_pipe[0], out_pipe[1], err_pipe[1], input_file})
    if (child_end != INVALID_HANDLE_VALUE) CloseHandle(child_end);
  if (!started) {
    CloseHandle(in_pipe[1]);
    CloseHandle(err_pipe[0]);
    if (!setup.output_unread) CloseHandle(out_pipe[0]);
    throw std::runtime_error("CreateProcessW: error " + std::to_string(GetLastError()));
  }
  CloseHandle(child.hThread);
  // Feed standard input beside reading the outputs, so no pipe can fill up and block.
  std::thread feeder([&] {
    std::string_view rest = setup.input_file.empty() ? std::string_view(setup.input) : "";
    DWORD n = 0;
    while (!rest.empty() &&
           WriteFile(in_pipe[1], rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr) &&
           n > 0)
      rest.remove_prefix(n);
    CloseHandle(in_pipe[1]);
  });
  process_result result;
  std::thread err_reader([&] { result.err = drain(err_pipe[0]); });
  if (!setup.output_unread) result.out = drain(out_pipe[0]);
  err_reader.join();
  feeder.join();
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  // A crash ends the process with an exception code (0xC0000005 and the like), not an exit.
  if (GetExitCodeProcess(child.hProcess, &code) && code < 0xC0000000) result.exit_status = code;
  CloseHandle(child.hProcess);
  return result;
}
