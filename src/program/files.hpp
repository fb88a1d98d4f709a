// Files and the platform: the input, an output that takes its final name only once complete,
// file identity, and removal of unfinished outputs when the process is stopped. One
// implementation per platform (files_posix.cpp, files_windows.cpp), chosen by CMake; nothing
// here names a platform type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "facetor/convert.hpp"

namespace facetor {

// --- Process setup ---------------------------------------------------------------------------

// Opens each of the standard streams that the process was started without on the null device,
// so that no file opened later takes its place and receives messages. False when one could not
// be opened; then nothing may be written safely. Call first thing in main, before anything is
// opened.
bool fill_closed_standard_streams();

// Makes a stop request (SIGINT, SIGTERM, SIGHUP; closing the console) remove the temporary
// files of outputs not yet committed, then end the process as that request would have; a stop
// request the process was started to ignore stays ignored. A file size limit, or a pipe whose
// reader is gone, makes a write fail instead of ending the process. Call once, early in main,
// before any thread starts.
void remove_unfinished_outputs_when_stopped();

// How many more files the process may hold open at once: its limit less those it holds; a
// large number where there is no such limit.
std::size_t files_that_may_still_open();

// --- Names -----------------------------------------------------------------------------------

// The path of the file name `name`, and the name of a path. Names are UTF-8 inside the program
// on every platform; std::filesystem would read a std::string in Windows' code page instead.
inline std::filesystem::path path_of(std::string_view name) {
  return std::u8string(name.begin(), name.end());
}
inline std::string name_of(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

// --- Identity and handles --------------------------------------------------------------------

// What tells one file from another (device and inode, or volume and file index): equal for
// two names or handles of one file, otherwise opaque.
struct file_identity {
  std::uint64_t words[3] = {};
  bool operator==(const file_identity&) const = default;
};

// An open file of the platform, closed when it goes out of scope; a standard stream it holds
// is never closed. Move-only.
class file_handle {
 public:
  file_handle() = default;
  file_handle(std::intptr_t native, bool owned) : native_(native), owned_(owned) {}
  file_handle(file_handle&& other) noexcept { swap(other); }
  file_handle& operator=(file_handle&& other) noexcept {
    file_handle gone(std::move(other));
    swap(gone);
    return *this;
  }
  ~file_handle() { close(); }

  // The platform's descriptor or handle; -1 when none is held.
  std::intptr_t native() const { return native_; }
  bool is_open() const { return native_ != -1; }
  // Closes now (a standard stream is only let go); false when closing reported an error,
  // which for a file just written means its data may be lost.
  bool close();

 private:
  void swap(file_handle& other) noexcept {
    std::swap(native_, other.native_);
    std::swap(owned_, other.owned_);
  }
  std::intptr_t native_ = -1;
  bool owned_ = false;
};

// Finds the file `name` leads to, through links; false when there is none (or it cannot be
// looked at).
bool identity_of_name(const std::string& name, file_identity& identity);

// The name an output `name` is finally written under, as open_output() finds it: the file its
// symbolic links lead to, even one that does not exist yet; `name` itself when it is no link
// (or the links cannot be followed).
std::string output_destination(const std::string& name);

// Whether standard error is a terminal, where a progress line may be redrawn in place.
bool standard_error_is_terminal();

// --- Input -----------------------------------------------------------------------------------

// The STL input, open for reading. read() retries interruptions; any other failure is -1.
struct input_file final : byte_source {
  file_handle handle;
  file_identity identity;
  bool regular = false;    // a regular file, whose size is known before reading
  std::uint64_t size = 0;  // that size, for a regular file
  std::ptrdiff_t read(std::span<char> into) override;
};

enum class open_input_status {
  ok,
  cannot_open,     // missing, unreadable, a folder
  too_many_files,  // the process or the system may open no more files
};

// Opens `name` for reading ("-" is standard input).
open_input_status open_input(const std::string& name, input_file& in);

// --- Output ----------------------------------------------------------------------------------

// The LDraw output. A regular file, or a name that does not exist yet, is written to a new
// temporary file in the folder of the final file (the file a link points to, the link
// staying), which commit_output() renames over the final name; a replaced file keeps its
// permissions, a new one gets those of any new file. Devices, FIFOs, pipes and standard output
// (also by a name such as /dev/stdout) are written directly. write() takes all of `bytes` or fails;
// after a failure the run must stop.
struct output_file final : byte_sink {
  file_handle handle;
  std::string final_path;  // what the temporary file replaces; empty when written directly
  std::string temporary;   // the temporary file; empty when written directly
  bool write(std::span<const char> bytes) override;
  // Removes the temporary file, unless it was committed.
  ~output_file() override;
};

enum class open_output_status {
  ok,
  cannot_create,   // no room for a temporary file, a folder, a file this user may not write
  is_input,        // the output is the input file (by name, through a link, or standard output)
  too_many_files,  // the process or the system may open no more files
};

// Opens the output `name` ("-" is standard output) for converting `in`.
open_output_status open_output(const std::string& name, const input_file& in, output_file& out);

// Makes a complete output final: the temporary file's data reaches the disk, then the file
// takes the final name. False when any step failed; the temporary file is then removed and
// the final name untouched.
bool commit_output(output_file& out);

}  // namespace facetor
