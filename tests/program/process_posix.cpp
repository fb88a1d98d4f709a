// Runs the program through fork and exec.
#include "program/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

namespace {

std::string drain(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  close(fd);
  return text;
}

}  // namespace

process_result run_facetor(const std::vector<std::string>& args, const run_setup& setup) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
  // Closed before the child exists, so that its very first write fails.
  if (setup.output_unread) close(out_pipe[0]);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!setup.output_unread) close(out_pipe[0]);
    if (chdir(setup.cwd.c_str()) != 0) _exit(126);
    if (!setup.input_file.empty()) {
      int file = open(setup.input_file.c_str(), O_RDONLY);
      if (file < 0 || dup2(file, 0) < 0) _exit(126);
      close(file);
    }
    // A write to the unread pipe then fails with EPIPE instead of ending the program.
    if (setup.output_unread) signal(SIGPIPE, SIG_IGN);
    std::vector<char*> argv{const_cast<char*>(FACETOR_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(FACETOR_EXE, argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Feed standard input beside reading the outputs, so no pipe can fill up and block.
  std::thread feeder([&] {
    std::string_view rest = setup.input_file.empty() ? std::string_view(setup.input) : "";
    while (!rest.empty()) {
      ssize_t n = write(in_pipe[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    close(in_pipe[1]);
  });
  process_result result;
  std::thread err_reader([&] { result.err = drain(err_pipe[0]); });
  if (!setup.output_unread) result.out = drain(out_pipe[0]);
  err_reader.join();
  feeder.join();
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}
