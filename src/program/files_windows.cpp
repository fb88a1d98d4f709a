// Files and the platform on Windows. Names are UTF-8 inside the program and UTF-16 here, and
// every file is opened through the wide-character API, so names in any language work. Handles
// are read and written as they are: no C runtime text mode comes between.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

#include "program/command_line.hpp"
#include "program/files.hpp"
#include "program/utf16.hpp"

namespace facetor {
namespace {

// The temporary files of outputs not yet committed. One list for the process, since a stop
// request ends every run at once; guarded, as a batch opens outputs from several threads.
// Creating a temporary file and listing it, or renaming it and taking it off, happen under the
// lock, so the stop handler (which takes the lock for good) finds each file on disk listed.
struct unfinished_list {
  std::mutex lock;
  std::vector<std::wstring> paths;
};

unfinished_list& unfinished() {
  static unfinished_list list;
  return list;
}

void forget_unfinished(const std::wstring& path) {
  std::vector<std::wstring>& paths = unfinished().paths;
  auto found = std::find(paths.begin(), paths.end(), path);
  if (found != paths.end()) paths.erase(found);
}

// Runs in a thread of its own when Ctrl-C or Ctrl-Break is pressed or the console is closed.
// The temporary files are open with delete sharing, so deleting them now takes them away once
// the process has ended. The lock is never given back: no run may create or commit an output
// any more. The default handler, next, ends the process as the request would have.
BOOL WINAPI remove_unfinished(DWORD) {
  unfinished().lock.lock();
  for (const std::wstring& path : unfinished().paths) DeleteFileW(path.c_str());
  return FALSE;
}

std::wstring wide(std::string_view utf8) {
  std::u16string text = utf8_to_utf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string utf8(std::wstring_view wide_text) {
  return utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide_text.data()), wide_text.size()));
}

// The name Windows opens for the UTF-8 `name`. Names of MAX_PATH (260) characters or more open
// only in their full "\\?\" form, which Windows takes as it is: '/', "." and ".." are resolved
// first.
std::wstring windows_path(std::string_view name) {
  std::wstring path = wide(name);
  if (path.size() < MAX_PATH - 12 || path.starts_with(L"\\\\?\\")) return path;
  DWORD room = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (room == 0) return path;
  std::wstring full(room, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), room, full.data(), nullptr);
  if (length == 0 || length >= room) return path;
  full.resize(length);
  if (full.starts_with(L"\\\\.\\")) return full;  // a device
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

HANDLE native(const file_handle& handle) { return reinterpret_cast<HANDLE>(handle.native()); }

file_handle owned(HANDLE handle) {
  return file_handle(reinterpret_cast<std::intptr_t>(handle), true);
}

// The volume and file index of an open file; words[2] marks the identity as known, so that two
// handles without one (pipes, consoles) never count as one file.
bool identify(HANDLE handle, file_identity& identity, BY_HANDLE_FILE_INFORMATION& info) {
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity.words[0] = info.dwVolumeSerialNumber;
  identity.words[1] = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  identity.words[2] = 1;
  return true;
}

// `path` opened without access, only to learn what it leads to (links followed): a file, a
// folder or a device.
HANDLE open_to_look_at(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The folder part of `path` with its final separator ('\' or '/'), the drive of "C:name", or
// "" for a name in the current folder.
std::wstring folder_of(const std::wstring& path) {
  std::size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return {};
}

// Creates a new file in `folder` under a name no other file has, listed as unfinished; its
// name goes to `path`. It inherits the folder's permissions, as any new file does.
HANDLE create_temporary(const std::wstring& folder, std::wstring& path) {
  constexpr std::wstring_view letters = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::lock_guard<std::mutex> hold(unfinished().lock);
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder + L"." + wide(program_name) + L"-";
    for (int i = 0; i < 10; ++i) path += letters[random() % letters.size()];
    // Delete sharing lets the stop handler delete the file while it is being written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      unfinished().paths.push_back(path);
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

// Moves the temporary file `from` to `to`. An existing file is replaced by ReplaceFileW, which
// keeps its permissions and attributes; a new name is given by MoveFileExW.
// Where ReplaceFileW fails (Wine's does), MoveFileExW still replaces the file atomically, with
// the folder's permissions.
bool replace(const std::wstring& from, const std::wstring& to) {
  if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES &&
      ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                   nullptr))
    return true;
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Whether the last failed call ran out of handles.
bool out_of_handles() { return GetLastError() == ERROR_TOO_MANY_OPEN_FILES; }

// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t largest_transfer = 1 << 30;

}  // namespace

bool fill_closed_standard_streams() {
  struct standard_stream {
    DWORD id;
    std::FILE* stream;
    DWORD access;
    const wchar_t* mode;
  };
  const standard_stream streams[] = {{STD_INPUT_HANDLE, stdin, GENERIC_READ, L"rb"},
                                     {STD_OUTPUT_HANDLE, stdout, GENERIC_WRITE, L"wb"},
                                     {STD_ERROR_HANDLE, stderr, GENERIC_WRITE, L"wb"}};
  for (const standard_stream& s : streams) {
    HANDLE handle = GetStdHandle(s.id);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    HANDLE null_device = CreateFileW(L"NUL", s.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE || !SetStdHandle(s.id, null_device)) return false;
    // The C runtime, which messages go through, found no stream there at its start either.
    if (_wfreopen(L"NUL", s.mode, s.stream) == nullptr) return false;
  }
  return true;
}

void remove_unfinished_outputs_when_stopped() { SetConsoleCtrlHandler(remove_unfinished, TRUE); }

// Windows sets no limit on the handles of a process that a batch could reach.
std::size_t files_that_may_still_open() { return SIZE_MAX; }

bool file_handle::close() {
  bool closed = true;
  if (owned_ && native_ != -1) closed = CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = -1;
  owned_ = false;
  return closed;
}

bool identity_of_name(const std::string& name, file_identity& identity) {
  // A device or a pipe has no identity to compare.
  HANDLE file = open_to_look_at(windows_path(name));
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileType(file) == FILE_TYPE_DISK && identify(file, identity, info);
  CloseHandle(file);
  return known;
}

// A link to a file that does not exist yet is replaced itself, as MoveFileExW replaces it.
std::string output_destination(const std::string& name) { return name; }

bool standard_error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::ptrdiff_t input_file::read(std::span<char> into) {
  DWORD n = 0;
  const auto asked = static_cast<DWORD>(std::min(into.size(), largest_transfer));
  if (ReadFile(native(handle), into.data(), asked, &n, nullptr)) return n;
  // A pipe whose writer has closed it has ended, as has a console at Ctrl-Z.
  const DWORD error = GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

open_input_status open_input(const std::string& name, input_file& in) {
  if (name == "-") {
    HANDLE standard = GetStdHandle(STD_INPUT_HANDLE);
    if (standard == INVALID_HANDLE_VALUE || standard == nullptr)
      return open_input_status::cannot_open;
    in.handle = file_handle(reinterpret_cast<std::intptr_t>(standard), false);
  } else {
    // Others may go on reading, writing, renaming or deleting the file, as on POSIX.
    HANDLE file = CreateFileW(windows_path(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // A folder fails too: it needs backup semantics.
    if (file == INVALID_HANDLE_VALUE)
      return out_of_handles() ? open_input_status::too_many_files : open_input_status::cannot_open;
    in.handle = owned(file);
  }
  in.regular = false;
  in.size = 0;
  if (GetFileType(native(in.handle)) != FILE_TYPE_DISK) return open_input_status::ok;
  BY_HANDLE_FILE_INFORMATION info;
  if (!identify(native(in.handle), in.identity, info)) {
    // Standard input whose identity this file system cannot tell is read as a stream: its
    // size is not trusted, and no output can be proven to be it.
    if (name == "-") return open_input_status::ok;
    in.handle.close();
    return open_input_status::cannot_open;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    in.handle.close();
    return open_input_status::cannot_open;
  }
  in.regular = true;
  in.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  return open_input_status::ok;
}

bool output_file::write(std::span<const char> bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const auto asked = static_cast<DWORD>(std::min(bytes.size(), largest_transfer));
    if (!WriteFile(native(handle), bytes.data(), asked, &n, nullptr) || n == 0) return false;
    bytes = bytes.subspan(n);
  }
  return true;
}

output_file::~output_file() {
  if (temporary.empty()) return;
  handle.close();
  std::wstring path = wide(temporary);
  std::lock_guard<std::mutex> hold(unfinished().lock);
  DeleteFileW(path.c_str());
  forget_unfinished(path);
}

open_output_status open_output(const std::string& name, const input_file& in, output_file& out) {
  file_identity identity;
  BY_HANDLE_FILE_INFORMATION info;
  if (name == "-") {
    HANDLE standard = GetStdHandle(STD_OUTPUT_HANDLE);
    if (standard == INVALID_HANDLE_VALUE || standard == nullptr)
      return open_output_status::cannot_create;
    out.handle = file_handle(reinterpret_cast<std::intptr_t>(standard), false);
    // Only a file on disk can be emptied by writing it.
    if (in.regular && GetFileType(standard) == FILE_TYPE_DISK &&
        identify(standard, identity, info) && identity == in.identity)
      return open_output_status::is_input;
    return open_output_status::ok;
  }

  std::wstring path = windows_path(name);
  HANDLE existing = open_to_look_at(path);
  const bool found = existing != INVALID_HANDLE_VALUE;
  if (found) {
    const DWORD type = GetFileType(existing);
    const bool known = identify(existing, identity, info);
    std::wstring final_path;
    if (type == FILE_TYPE_DISK && known &&
        (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) {
      // A link: the file it leads to is replaced, the link stays.
      DWORD room = GetFinalPathNameByHandleW(existing, nullptr, 0, FILE_NAME_NORMALIZED);
      final_path.resize(room);
      DWORD length =
          GetFinalPathNameByHandleW(existing, final_path.data(), room, FILE_NAME_NORMALIZED);
      final_path.resize(length > 0 && length < room ? length : 0);
    }
    CloseHandle(existing);
    if (known && identity == in.identity) return open_output_status::is_input;
    if (type != FILE_TYPE_DISK) {
      // A device (NUL, a serial port) or a pipe takes the data as it comes.
      HANDLE device = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
      if (device == INVALID_HANDLE_VALUE) return open_output_status::cannot_create;
      out.handle = owned(device);
      return open_output_status::ok;
    }
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return open_output_status::cannot_create;
    // Replacing by rename would get past the read-only attribute, which writing in place
    // respects.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return open_output_status::cannot_create;
    if (!final_path.empty()) path = final_path;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return open_output_status::cannot_create;  // no such folder, no access, a bad name
  }

  std::wstring temporary;
  HANDLE file = create_temporary(folder_of(path), temporary);
  if (file == INVALID_HANDLE_VALUE)
    return out_of_handles() ? open_output_status::too_many_files
                            : open_output_status::cannot_create;
  out.handle = owned(file);
  out.temporary = utf8(temporary);
  out.final_path = utf8(path);
  return open_output_status::ok;
}

bool commit_output(output_file& out) {
  if (out.temporary.empty()) return out.handle.close();
  // The data reaches the disk before the name moves: a crash then leaves either the old file
  // or the whole new one under the final name, never a truncated one.
  bool done = FlushFileBuffers(native(out.handle));
  done = out.handle.close() && done;
  const std::wstring temporary = wide(out.temporary);
  std::lock_guard<std::mutex> hold(unfinished().lock);
  if (done) done = replace(temporary, wide(out.final_path));
  if (!done) DeleteFileW(temporary.c_str());
  forget_unfinished(temporary);
  out.temporary.clear();
  return done;
}

}  // namespace facetor
