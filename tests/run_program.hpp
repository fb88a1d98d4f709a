// Runs a program as a child process: standard input fed through a pipe, standard output and
// standard error captured, the exit status returned. For the end-to-end tests of facetor.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

struct program_run {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;  // what it wrote on standard output
  std::string err;  // what it wrote on standard error
};

// Runs `argv` (argv[0] is the program's path) in the folder `dir` (the current one when
// empty), writing `input` to its standard input and closing it.
inline program_run run_program(const std::vector<std::string>& argv, std::string_view input = {},
                               const std::string& dir = {}) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    return {};
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    signal(SIGPIPE, SIG_DFL);
    if ((!dir.empty() && chdir(dir.c_str()) != 0) || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 ||
        dup2(err[1], 2) < 0)
      _exit(127);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);

  // The child may stop reading early; a write to its closed pipe must not end the test.
  signal(SIGPIPE, SIG_IGN);
  program_run run;
  int to_child = in[1];
  if (input.empty()) {
    close(to_child);
    to_child = -1;
  } else {
    // Never block on a full pipe while the child waits for its output to be read.
    fcntl(to_child, F_SETFL, O_NONBLOCK);
  }
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
  std::string* into[2] = {&run.out, &run.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      ssize_t n = write(fds[2].fd, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      if (input.empty() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  if (fds[2].fd >= 0) close(fds[2].fd);

  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  return run;
}
