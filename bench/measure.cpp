// Runs a command and writes its wall time and CPU time (user + system) in seconds and its max
// RSS in KiB to a file: what /usr/bin/time gives, but with CPU time to the microsecond where
// /usr/bin/time counts hundredths, which runs of a few milliseconds cannot be compared in.
//
// Usage: measure RESULT_FILE COMMAND [ARGUMENT...]
// Exits with the command's status (128 + N when signal N ended it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: measure RESULT_FILE COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("measure: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("measure: wait4");
    return 2;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  std::FILE* result = std::fopen(argv[1], "w");
  if (!result ||
      std::fprintf(result, "%.6f %.6f %ld\n", wall,
                   seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss) < 0 ||
      std::fclose(result) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
