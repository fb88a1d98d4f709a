// The facetor program: command line, files, messages and exit status around the core.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "convert.hpp"
#include "string.hpp"

namespace {

enum exit_status { exit_ok = 0, exit_failed = 1, exit_usage = 2 };

constexpr std::string_view program_name = "facetor";

// The help that --help prints after the usage. Each line that starts with "-" is an option,
// and short_usage builds the usage from those lines.
constexpr std::string_view option_help =
    "<stlfile>    the STL file to read, ASCII or binary, \"-\" for standard input\n"
    "<ldrawfile>  the LDraw file to write, out.dat if none, \"-\" for standard output\n"
    "-h  --help             print this help and exit\n"
    "--version              print the version and exit\n"
    "-s <factor>  --scale   multiply every coordinate by factor, a number above 0\n"
    "-u  --z-up             turn a mesh that stands +Z up to LDraw's -Y up\n"
    "--stats                print what was written and dropped on standard error\n"
    "--                     end the options, so that a file name may begin with \"-\"\n";

// The usage: the options as short_usage lays them out, then the file names on a line of
// their own, indented as short_usage indents its continuation lines.
std::string usage() {
  std::string text = short_usage(program_name, option_help);
  text.append(std::string_view("usage:  ").size() + program_name.size(), ' ');
  text += " <stlfile> [<ldrawfile>]\n";
  return text;
}

// What a command line asks for.
enum class request { convert, no_file, help, version, bad_option };

struct command_line {
  request asks = request::convert;
  std::string problem;  // the message line of a bad_option
  convert_options options;
  bool stats = false;
  std::string stl_name;
  std::string dat_name = "out.dat";
};

// A scale factor is a number token, finite and above 0: a factor of 0 would flatten the part
// and a negative one would mirror it, turning its faces inside out.
bool read_scale_factor(std::string_view text, double& factor) {
  return is_a_number(text) && string_read_doubles(text, std::span(&factor, 1)) == 1 &&
         std::isfinite(factor) && factor > 0;
}

// Options come first; the first argument that is not an option (or "-", or whatever follows
// "--") is the STL file name, the next one the LDraw file name, and the rest is ignored.
command_line read_command_line(std::span<char* const> args) {
  command_line line;
  auto bad_option = [&line](std::string problem) {
    line.asks = request::bad_option;
    line.problem = std::move(problem);
    return line;
  };
  std::size_t next = 0;
  while (next < args.size()) {
    std::string arg = args[next];
    if (arg == "--") {
      ++next;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    ++next;
    if (arg == "-h" || arg == "--help") {
      line.asks = request::help;
      return line;
    }
    if (arg == "--version") {
      line.asks = request::version;
      return line;
    }
    if (arg == "-u" || arg == "--z-up") {
      line.options.z_up = true;
    } else if (arg == "--stats") {
      line.stats = true;
    } else if (arg == "-s" || arg == "--scale") {
      if (next == args.size()) return bad_option("Missing scale factor after " + arg + ".");
      std::string factor = args[next++];
      if (!read_scale_factor(factor, line.options.scale))
        return bad_option("Invalid scale factor " + factor + ".");
    } else {
      return bad_option("Unknown option " + arg + ".");
    }
  }
  if (next == args.size()) {
    line.asks = request::no_file;
    return line;
  }
  line.stl_name = args[next];
  if (next + 1 < args.size()) line.dat_name = args[next + 1];
  return line;
}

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

}  // namespace

int main(int argc, char** argv) {
  command_line command = read_command_line(std::span(argv, argc).subspan(argc > 0 ? 1 : 0));
  switch (command.asks) {
    case request::convert:
      return facetor(command);
    case request::no_file:
      std::fputs("usage:  facetor <stlfile> [<ldrawfile>]\n", stdout);
      return exit_usage;
    case request::help:
      std::fputs((usage() + std::string(option_help)).c_str(), stdout);
      return exit_ok;
    case request::version:
      std::fputs("facetor " FACETOR_VERSION "\n", stdout);
      return exit_ok;
    case request::bad_option:
      std::fputs((command.problem + "\n" + usage()).c_str(), stderr);
      return exit_usage;
  }
  return exit_usage;
}
