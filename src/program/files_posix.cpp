// Files and the platform on POSIX systems.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

#include "program/command_line.hpp"
#include "program/files.hpp"

namespace facetor {
namespace {

// The temporary files of outputs not yet committed. One list for the process, since a stop
// request ends every run at once; guarded, as a batch opens outputs from several threads.
// Creating a temporary file and listing it, or renaming it and taking it off, happen under the
// lock, so the stop watcher (which takes the lock for good) finds each file on disk listed.
struct unfinished_list {
  std::mutex lock;
  std::vector<std::string> paths;
};

unfinished_list& unfinished() {
  static unfinished_list list;
  return list;
}

void forget_unfinished(const std::string& path) {
  std::vector<std::string>& paths = unfinished().paths;
  auto found = std::find(paths.begin(), paths.end(), path);
  if (found != paths.end()) paths.erase(found);
}

// The stop requests that remove unfinished outputs; fixed before the watcher thread starts.
sigset_t stop_signals;

// Waits for a stop request, removes the unfinished outputs and ends the process by the same
// signal, so that its parent sees what stopped it. The lock is never given back: no run may
// create or commit an output any more.
void* watch_for_stop(void*) {
  int signal_number = 0;
  if (sigwait(&stop_signals, &signal_number) != 0) return nullptr;
  unfinished().lock.lock();
  for (const std::string& path : unfinished().paths) unlink(path.c_str());
  // The signal is blocked in every thread: send it to this one (raise, which is
  // pthread_kill(pthread_self(), ...), and is also found where there are no threads) and let it
  // through here.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  _exit(128 + signal_number);  // not reached: the signal ends the process
}

file_identity identity_of(const struct stat& info) {
  file_identity identity;
  identity.words[0] = static_cast<std::uint64_t>(info.st_dev);
  identity.words[1] = static_cast<std::uint64_t>(info.st_ino);
  return identity;
}

// The folder part of `path` with its final '/', or "" for a name in the current folder.
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

enum class lookup { found, missing, failed };

// Follows `path` through symbolic links to the file it leads to (a link's target stands
// beside the link when relative), leaving that file's name in `path` and its status in `info`;
// missing when nothing has that name yet.
lookup follow_links(std::string& path, struct stat& info) {
  for (int hops = 0; hops < 40; ++hops) {  // as many as the kernel follows before ELOOP
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? lookup::missing : lookup::failed;
    if (!S_ISLNK(info.st_mode)) return lookup::found;
    // Some file systems report a link's size as 0: grow the room until the target fits.
    std::string target(std::max<std::size_t>(static_cast<std::size_t>(info.st_size), 64), '\0');
    for (;;) {
      ssize_t length = readlink(path.c_str(), target.data(), target.size());
      if (length <= 0) return lookup::failed;
      if (static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        break;
      }
      target.resize(target.size() * 2);
    }
    path = target.front() == '/' ? target : folder_of(path) + target;
  }
  return lookup::failed;
}

// Where temporary names start: the system's random source where it can be had. Some
// libraries' random_device opens a file of its own (libc++ reads /dev/urandom), and throws
// when no descriptor is left; then the clock and a count stand in, as O_EXCL keeps any name
// safe, and the open that follows says why the run cannot go on.
std::uint64_t name_seed() {
  try {
    std::random_device random;
    return std::uint64_t{random()} << 32 ^ random();
  } catch (const std::exception&) {
    static std::atomic<std::uint64_t> count{0};
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (++count << 48) ^ static_cast<std::uint64_t>(getpid());
  }
}

// The next of a sequence of well-mixed numbers (splitmix64) from `state`.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e37'79b9'7f4a'7c15);
  z = (z ^ (z >> 30)) * 0xbf58'476d'1ce4'e5b9;
  z = (z ^ (z >> 27)) * 0x94d0'49bb'1331'11eb;
  return z ^ (z >> 31);
}

// Creates a new file in `folder` under a name no other file has, listed as unfinished; its
// name goes to `path`. The mode 0666 lets the umask and the folder's default ACL decide, as
// for any new file. -1 when the folder takes no new file.
int create_temporary(const std::string& folder, std::string& path) {
  constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::lock_guard<std::mutex> hold(unfinished().lock);
  std::uint64_t seed = name_seed();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder + "." + std::string(program_name) + "-";
    for (int i = 0; i < 10; ++i) path += letters[next_random(seed) % letters.size()];
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      unfinished().paths.push_back(path);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Whether the last failed open ran out of descriptors, in the process or in the system.
bool out_of_descriptors() { return errno == EMFILE || errno == ENFILE; }

// Removes a temporary file and takes it off the list.
void remove_temporary(std::string& path) {
  std::lock_guard<std::mutex> hold(unfinished().lock);
  unlink(path.c_str());
  forget_unfinished(path);
  path.clear();
}

}  // namespace

bool fill_closed_standard_streams() {
  // A descriptor opened takes the lowest one free, so the streams are filled in order.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

void remove_unfinished_outputs_when_stopped() {
  // With the size limit ignored, a write past it fails with EFBIG and the run reports it; a
  // message to a pipe whose reader is gone fails with EPIPE, which a message may, and an output
  // to such a pipe is reported as a failed write.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  sigemptyset(&stop_signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now;
    if (sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
      sigaddset(&stop_signals, signal_number);
  }
  // Every thread started later inherits the mask, so the watcher alone receives these.
  sigset_t before;
  if (pthread_sigmask(SIG_BLOCK, &stop_signals, &before) != 0) return;
  pthread_attr_t small_stack;
  pthread_t watcher;
  bool started = pthread_attr_init(&small_stack) == 0 &&
                 pthread_attr_setstacksize(&small_stack, PTHREAD_STACK_MIN + 64 * 1024) == 0 &&
                 pthread_create(&watcher, &small_stack, watch_for_stop, nullptr) == 0;
  if (started)
    pthread_detach(watcher);
  else
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

std::size_t files_that_may_still_open() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  // Descriptors are counted up to a bound that a process this small never passes, so that a
  // limit of millions costs no more than a few thousand calls.
  const auto highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 4096));
  std::size_t open = 0;
  for (int fd = 0; fd < highest; ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++open;
  return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur - open) : 0;
}

bool file_handle::close() {
  bool closed = true;
  if (owned_ && native_ != -1) closed = ::close(static_cast<int>(native_)) == 0;
  native_ = -1;
  owned_ = false;
  return closed;
}

bool identity_of_name(const std::string& name, file_identity& identity) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return false;
  identity = identity_of(info);
  return true;
}

std::string output_destination(const std::string& name) {
  std::string path = name;
  struct stat info;
  return follow_links(path, info) == lookup::failed ? name : path;
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::ptrdiff_t input_file::read(std::span<char> into) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle.native()), into.data(), into.size());
    if (n >= 0 || errno != EINTR) return n;
  }
}

open_input_status open_input(const std::string& name, input_file& in) {
  if (name == "-") {
    in.handle = file_handle(STDIN_FILENO, false);
  } else {
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return out_of_descriptors() ? open_input_status::too_many_files
                                  : open_input_status::cannot_open;
    in.handle = file_handle(fd, true);
  }
  struct stat info;
  if (fstat(static_cast<int>(in.handle.native()), &info) != 0 || S_ISDIR(info.st_mode)) {
    in.handle.close();
    return open_input_status::cannot_open;
  }
  in.identity = identity_of(info);
  in.regular = S_ISREG(info.st_mode);
  in.size = in.regular ? static_cast<std::uint64_t>(info.st_size) : 0;
  return open_input_status::ok;
}

bool output_file::write(std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(handle.native()), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

output_file::~output_file() {
  if (temporary.empty()) return;
  handle.close();
  remove_temporary(temporary);
}

open_output_status open_output(const std::string& name, const input_file& in, output_file& out) {
  struct stat info;
  if (name == "-") {
    out.handle = file_handle(STDOUT_FILENO, false);
    // Only a regular file can be emptied by writing it; a terminal may well be both streams.
    if (in.regular && fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode) &&
        identity_of(info) == in.identity)
      return open_output_status::is_input;
    return open_output_status::ok;
  }

  // A device, a FIFO or a pipe takes the data as it comes; nothing there to replace. It is
  // looked at as opening it will find it: a name such as /dev/stdout leads to a pipe through
  // a link that only the system can follow.
  if (stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    // A FIFO that is the input would take its own output back; a terminal or the null device
    // may well be both, as standard input and output are.
    if (S_ISFIFO(info.st_mode) && identity_of(info) == in.identity)
      return open_output_status::is_input;
    int fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
      return out_of_descriptors() ? open_output_status::too_many_files
                                  : open_output_status::cannot_create;
    out.handle = file_handle(fd, true);
    return open_output_status::ok;
  }

  std::string path = name;
  lookup found = follow_links(path, info);
  if (found == lookup::failed) return open_output_status::cannot_create;
  if (found == lookup::found) {
    if (identity_of(info) == in.identity) return open_output_status::is_input;
    if (!S_ISREG(info.st_mode)) return open_output_status::cannot_create;
    // Replacing by rename needs only the folder's permission: a file this user may not write
    // stays protected, as when it was written in place.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
      return open_output_status::cannot_create;
  }

  int fd = create_temporary(folder_of(path), out.temporary);
  if (fd < 0)
    return out_of_descriptors() ? open_output_status::too_many_files
                                : open_output_status::cannot_create;
  out.handle = file_handle(fd, true);
  out.final_path = path;
  if (found == lookup::found) {
    // The replacement keeps the owner where allowed, then the permission bits (a change of
    // owner clears the set-user-ID bit, so the mode comes last).
    if ((info.st_uid != geteuid() || info.st_gid != getegid()) &&
        fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Another user's file, in a folder this user may write: the replacement is this user's.
    }
    if (fchmod(fd, info.st_mode & 07777) != 0) return open_output_status::cannot_create;
  }
  return open_output_status::ok;
}

bool commit_output(output_file& out) {
  if (out.temporary.empty()) return out.handle.close();
  // The data reaches the disk before the name moves: a crash then leaves either the old file
  // or the whole new one under the final name, never a truncated one.
  bool done = fsync(static_cast<int>(out.handle.native())) == 0;
  done = out.handle.close() && done;
  std::lock_guard<std::mutex> hold(unfinished().lock);
  if (done) done = rename(out.temporary.c_str(), out.final_path.c_str()) == 0;
  if (!done) unlink(out.temporary.c_str());
  forget_unfinished(out.temporary);
  out.temporary.clear();
  return done;
}

}  // namespace facetor
