// Runs the built facetor program as a child process, for end-to-end tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct process_result {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string out;       // what it wrote to standard output
  std::string err;       // what it wrote to standard error
};

// Runs the program with `args` in the folder `cwd`, `input` on its standard input.
process_result run_facetor(const std::vector<std::string>& args, const std::string& cwd = ".",
                           const std::string& input = "");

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
