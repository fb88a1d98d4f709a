// Runs the built facetor program as a child process, for end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct process_result {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string out;       // what it wrote to standard output
  std::string err;       // what it wrote to standard error
};

// Where a run takes place and what its standard streams are.
struct run_setup {
  std::string cwd = ".";       // the folder it runs in
  std::string input;           // fed to its standard input through a pipe...
  std::string input_file;      // ...unless this names a file or folder to be standard input itself
  bool output_unread = false;  // standard output is a pipe nobody reads: every write there fails
};

// Runs the program with `args` as `setup` says.
process_result run_facetor(const std::vector<std::string>& args, const run_setup& setup);
// Runs the program with `args` in the folder `cwd`, `input` on its standard input.
inline process_result run_facetor(const std::vector<std::string>& args,
                                  const std::string& cwd = ".", const std::string& input = "") {
  run_setup setup;
  setup.cwd = cwd;
  setup.input = input;
  return run_facetor(args, setup);
}

// The path named by the UTF-8 text `utf8`, and the other way round: file names in the tests
// are UTF-8 on every platform.
std::filesystem::path native_path(std::string_view utf8);
std::string utf8_path(const std::filesystem::path& path);

// Reads a whole file; "<missing>" when it cannot be opened.
std::string read_file(const std::string& path);
// Writes a whole file.
void write_file(const std::string& path, std::string_view bytes);
// A fresh empty folder for one test, removed with everything in it at the end of the test.
struct temp_dir {
  std::string path;
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
};
