// The facetor program: command line, files, messages and exit status around the core.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "convert.hpp"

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

void message(const char* format, const std::string& name) {
  std::printf(format, name.c_str());
  std::fflush(stdout);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One whole conversion of the file `stl_name` into the file `dat_name`, messages included.
exit_status facetor(const std::string& stl_name, const std::string& dat_name) {
  int in = open(stl_name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat in_info;
  if (in >= 0 && (fstat(in, &in_info) != 0 || S_ISDIR(in_info.st_mode))) {
    close(in);
    in = -1;
  }
  if (in < 0) {
    message("Cannot open STL file %s for reading.\n", stl_name);
    return exit_failed;
  }
  // Opening the output would empty the input first when both name one file.
  struct stat out_info;
  if (stat(dat_name.c_str(), &out_info) == 0 && same_file(in_info, out_info)) {
    message("Cannot convert STL file %s into itself.\n", stl_name);
    close(in);
    return exit_failed;
  }
  int out = open(dat_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    message("Cannot open DAT file %s for writing.\n", dat_name);
    close(in);
    return exit_failed;
  }
  // A failed run takes its incomplete output away, unless that is a device or a pipe.
  bool out_is_regular = fstat(out, &out_info) == 0 && S_ISREG(out_info.st_mode);

  fd_source source(in);
  fd_sink sink(out);
  convert_stats stats;
  // Binary input is recognised by its size, so only regular files can be binary.
  std::optional<std::uint64_t> size;
  if (S_ISREG(in_info.st_mode)) size = static_cast<std::uint64_t>(in_info.st_size);
  convert_status status = convert_stl(source, size, sink, stats);
  close(in);
  if (close(out) != 0 && status == convert_status::ok) status = convert_status::write_failed;
  if (status == convert_status::ok) return exit_ok;

  if (out_is_regular) unlink(dat_name.c_str());
  if (status == convert_status::read_failed || status == convert_status::not_stl)
    message("Cannot read STL file %s.\n", stl_name);
  else
    message("Cannot write DAT file %s.\n", dat_name);
  return exit_failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage:  facetor <stlfile> [<ldrawfile>]\n", stdout);
    return exit_usage;
  }
  return facetor(argv[1], argc > 2 ? argv[2] : "out.dat");
}
