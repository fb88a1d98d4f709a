// The facetor program: command line, files, messages and exit status around the core.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "program/command_line.hpp"
#include "facetor/convert.hpp"

namespace facetor {
namespace {

enum exit_status { exit_ok = 0, exit_failed = 1, exit_usage = 2 };

// Reads a file descriptor; EINTR is retried, any other failure is a read error.
struct fd_source final : byte_source {
  int fd;
  explicit fd_source(int f) : fd(f) {}
  std::ptrdiff_t read(std::span<char> into) override {
    for (;;) {
      ssize_t n = ::read(fd, into.data(), into.size());
      if (n >= 0 || errno != EINTR) return n;
    }
  }
};

// Writes a file descriptor, looping over short writes.
struct fd_sink final : byte_sink {
  int fd;
  explicit fd_sink(int f) : fd(f) {}
  bool write(std::span<const char> bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }
};

// "-" names standard input or standard output.
bool is_standard_stream(const std::string& name) { return name == "-"; }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One whole conversion as the command line asks for it, messages included. Messages go to
// standard output, or to standard error when the LDraw data does.
exit_status facetor(const command_line& command) {
  const std::string& stl_name = command.stl_name;
  const std::string& dat_name = command.dat_name;
  const bool to_stdout = is_standard_stream(dat_name);
  auto message = [to_stdout](const char* format, const std::string& name) {
    FILE* to = to_stdout ? stderr : stdout;
    std::fprintf(to, format, name.c_str());
    std::fflush(to);
  };

  int in =
      is_standard_stream(stl_name) ? STDIN_FILENO : open(stl_name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat in_info;
  if (in >= 0 && (fstat(in, &in_info) != 0 || S_ISDIR(in_info.st_mode))) {
    if (in != STDIN_FILENO) close(in);
    in = -1;
  }
  if (in < 0) {
    message("Cannot open STL file %s for reading.\n", stl_name);
    return exit_failed;
  }
  auto close_input = [in] {
    if (in != STDIN_FILENO) close(in);
  };

  int out = STDOUT_FILENO;
  bool out_is_regular = false;
  if (!to_stdout) {
    // Opening the output would empty the input first when both name one file.
    struct stat out_info;
    if (stat(dat_name.c_str(), &out_info) == 0 && same_file(in_info, out_info)) {
      message("Cannot convert STL file %s into itself.\n", stl_name);
      close_input();
      return exit_failed;
    }
    out = open(dat_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
      message("Cannot open DAT file %s for writing.\n", dat_name);
      close_input();
      return exit_failed;
    }
    // A failed run takes its incomplete output away, unless that is a device or a pipe.
    out_is_regular = fstat(out, &out_info) == 0 && S_ISREG(out_info.st_mode);
  }

  fd_source source(in);
  fd_sink sink(out);
  convert_stats stats;
  // Binary input is recognised by its size, so only regular files can be binary.
  std::optional<std::uint64_t> size;
  if (S_ISREG(in_info.st_mode)) size = static_cast<std::uint64_t>(in_info.st_size);
  convert_status status = convert_stl(source, size, sink, stats, command.options);
  close_input();
  if (!to_stdout && close(out) != 0 && status == convert_status::ok)
    status = convert_status::write_failed;

  if (status == convert_status::ok) {
    if (command.stats)
      std::fprintf(stderr,
                   "solids: %" PRIu64 ", triangles written: %" PRIu64
                   ", vertex groups dropped: %" PRIu64
                   " short (fewer than three vertices), %" PRIu64
                   " long (more than three, extra vertices ignored), %" PRIu64
                   " cut off (by a solid or end-solid line or the end of the input)\n",
                   stats.solids, stats.triangles, stats.short_groups, stats.long_groups,
                   stats.cut_off_groups);
    return exit_ok;
  }
  if (out_is_regular) unlink(dat_name.c_str());
  if (status == convert_status::read_failed || status == convert_status::not_stl)
    message("Cannot read STL file %s.\n", stl_name);
  else
    message("Cannot write DAT file %s.\n", dat_name);
  return exit_failed;
}

// Prints `text` on standard output for --help or --version: exit 0, or 1 when it could not be
// written (a full disk, a closed pipe).
int print_text(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return exit_ok;
  std::fputs("Cannot write to standard output.\n", stderr);
  return exit_failed;
}

}  // namespace
}  // namespace facetor

int main(int argc, char** argv) {
  using namespace facetor;
  command_line command = read_command_line(std::span(argv, argc).subspan(argc > 0 ? 1 : 0));
  switch (command.asks) {
    case request::convert:
      return facetor::facetor(command);
    case request::no_file:
      std::fputs(no_file_usage().c_str(), stdout);
      return exit_usage;
    case request::help:
      return print_text(usage() + option_help());
    case request::version:
      return print_text(std::string(program_name) + " " FACETOR_VERSION "\n");
    case request::bad_option:
      std::fputs((command.problem + "\n" + usage()).c_str(), stderr);
      return exit_usage;
  }
  return exit_usage;
}
