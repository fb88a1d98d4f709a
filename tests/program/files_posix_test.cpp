// What a run leaves behind on POSIX systems (signals, FIFOs, ulimit, closed streams), through
// the built program: the output replaced only by a whole conversion, the file that had the
// output's name untouched by every way to fail, no temporary file, and no file but the outputs
// written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "program/process.hpp"

namespace {

namespace fs = std::filesystem;

const std::string triangle_stl = "vertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n";
const std::string triangle_dat = "3 11 1 2 3 4 5 6 7 8 9\n";
const std::string earlier = "3 4 an earlier conversion that must survive\n";

// The sanitizers reserve terabytes of address space, so no memory limit can be set for them,
// and their checks open files of their own, which a low limit on open files refuses.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// A regular file as a snapshot shows it: its name and contents, or its size when large.
std::string file_entry(const std::string& name, const std::string& contents) {
  return name + ": " +
         (contents.size() > 4096 ? std::to_string(contents.size()) + " bytes" : contents);
}

// Every name in `folder` with its contents (a link as "-> target"), sorted.
std::vector<std::string> snapshot(const std::string& folder) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink())
      entries.push_back(name + ": -> " + fs::read_symlink(entry.path()).string());
    else if (entry.is_regular_file())
      entries.push_back(file_entry(name, read_file(entry.path().string())));
    else
      entries.push_back(name + ": (not a file)");
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A snapshot `before` with the files `written` (name and contents) created or replaced.
std::vector<std::string> with_written(
    std::vector<std::string> before,
    const std::vector<std::pair<std::string, std::string>>& written) {
  for (const auto& [name, contents] : written) {
    std::erase_if(before, [&](const std::string& entry) { return entry.starts_with(name + ": "); });
    before.push_back(file_entry(name, contents));
  }
  std::sort(before.begin(), before.end());
  return before;
}

// How a row's input arrives: from files, or through the FIFO fifo.stl held open by the test,
// which then either signals the program at mid-run, feeds it without end, or feeds it a few
// times over two seconds, long enough for progress lines at mid-run.
enum class feed { files, then_signal, endlessly, in_bursts };

constexpr int bursts = 7;

struct run_outcome {
  int exit_status = -1;  // -1 when a signal ended the program
  int signal = 0;        // the signal that ended it
  std::string said;      // standard output and error together
};

// Writes all of `bytes` to `fd`; false once the reader is gone.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// How a program ended, and what it said.
run_outcome outcome_of(int status, const std::string& said_file) {
  run_outcome outcome;
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.said = read_file(said_file);
  return outcome;
}

// Runs `command` with sh in `folder`, "$F" being the program, its messages collected in
// `said_file`.
run_outcome run_shell(const std::string& folder, const std::string& command,
                      const std::string& said_file, feed input, int signal_number,
                      const std::string& chunk) {
  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    int said = open(said_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (said < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(said, 1);
    dup2(said, 2);
    // The program gets the standard streams alone, whatever this test process holds open.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    // The signals start as for any program, whatever this test process inherited or set.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("F", FACETOR_EXE, 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
  if (input != feed::files) {
    // The program opens the FIFO before it creates its output, and this write returns only
    // once it has read nearly all of the chunk: from then on it is provably at mid-run, its
    // temporary output holding data, waiting for more input.
    int fifo = open((folder + "/fifo.stl").c_str(), O_WRONLY | O_CLOEXEC);
    if (fifo >= 0) {
      bool more = write_all(fifo, chunk);
      if (input == feed::then_signal) {
        kill(pid, signal_number);
        // The FIFO stays open until the signal has ended the program (10 s at most): closed
        // at once, it would let a program not yet scheduled read its end and finish instead.
        for (int tries = 0; tries < 1000; ++tries) {
          int status = 0;
          if (waitpid(pid, &status, WNOHANG) == pid) {
            close(fifo);
            return outcome_of(status, said_file);
          }
          usleep(10000);
        }
      } else if (input == feed::endlessly) {
        // Fed until the program gives up, within a bound for a program that never does.
        for (std::size_t sent = 0; more && sent < (std::size_t{1} << 30); sent += chunk.size())
          more = write_all(fifo, chunk);
      } else {
        for (int burst = 1; more && burst < bursts; ++burst) {
          usleep(300000);  // more than the time between two progress lines
          more = write_all(fifo, chunk);
        }
      }
      close(fifo);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return outcome_of(status, said_file);
}

TEST(RunFile, EveryWayToFailLeavesTheEarlierOutputAndNoTemporaryFile) {
  temp_dir dir;
  std::string big, big_dat;  // 2.6 MB: its output passes any buffer and the size limit below
  while (big.size() < 2'600'000) big += triangle_stl, big_dat += triangle_dat;
  // 2,000 distinct triangles: a part of about 190 kB, past the size limit below. (The triangle
  // above is degenerate, so a part of it holds no triangle.)
  std::string many;
  for (int i = 0; i < 2000; ++i) {
    const std::string x = std::to_string(i), next = std::to_string(i + 1);
    many += "vertex " + x + " 0 0\nvertex " + next + " 0 0\nvertex " + x + " 1 0\nendloop\n";
  }
  std::string burst, bursts_dat;  // what each burst feeds, and the conversion of them all
  for (int i = 0; i < 1000; ++i) burst += triangle_stl;
  for (int i = 0; i < 1000 * bursts; ++i) bursts_dat += triangle_dat;
  // Each row runs in a folder of its own, set up alike.
  auto prepare = [&](const std::string& folder) {
    fs::create_directory(folder);
    write_file(folder + "/in.stl", triangle_stl);
    write_file(folder + "/big.stl", big);
    write_file(folder + "/many.stl", many);
    write_file(folder + "/nul.stl", std::string("solid \0 no binary layout\n", 25));
    write_file(folder + "/out.dat", earlier);
    write_file(folder + "/target.dat", earlier);
    fs::create_symlink("target.dat", folder + "/link.dat");
    write_file(folder + "/a.stl", triangle_stl);
    write_file(folder + "/b.stl", triangle_stl);
    fs::create_symlink("b.dat", folder + "/a.dat");  // to a file not made yet
    EXPECT_EQ(mkfifo((folder + "/fifo.stl").c_str(), 0600), 0);
    return snapshot(folder);
  };

  // A solid line that never ends: its name is kept whole, so memory runs out.
  const std::string endless_name = "solid " + std::string(1 << 20, 'n');
  struct row {
    const char* why;
    std::string command;
    feed input = feed::files;
    int signal = 0;        // sent at mid-run; the program must end by it
    int exit_status = -1;  // otherwise the exit status
    std::string said;
    // The files a successful run writes, with their contents; every other file stays as it was.
    std::vector<std::pair<std::string, std::string>> written = {};
  };
  std::vector<row> rows = {
      {"interrupt", "exec \"$F\" fifo.stl out.dat", feed::then_signal, SIGINT, -1, ""},
      {"terminate", "exec \"$F\" fifo.stl out.dat", feed::then_signal, SIGTERM, -1, ""},
      {"hang-up", "exec \"$F\" fifo.stl out.dat", feed::then_signal, SIGHUP, -1, ""},
      {"interrupt, output through a link", "exec \"$F\" fifo.stl link.dat", feed::then_signal,
       SIGINT, -1, ""},
      {"file size limit", "ulimit -f 8; exec \"$F\" big.stl out.dat", feed::files, 0, 1,
       "Cannot write DAT file out.dat.\n"},
      {"full device", "exec \"$F\" big.stl /dev/full", feed::files, 0, 1,
       "Cannot write DAT file /dev/full.\n"},
      // A part is written only once the whole mesh is read: the same guarantees.
      {"interrupt, --part", "exec \"$F\" --part fifo.stl out.dat", feed::then_signal, SIGINT, -1,
       ""},
      {"terminate, --part, output through a link", "exec \"$F\" --part fifo.stl link.dat",
       feed::then_signal, SIGTERM, -1, ""},
      {"file size limit, --part", "ulimit -f 8; exec \"$F\" --part many.stl out.dat", feed::files,
       0, 1, "Cannot write DAT file out.dat.\n"},
      {"full device, --part", "exec \"$F\" --part many.stl /dev/full", feed::files, 0, 1,
       "Cannot write DAT file /dev/full.\n"},
      {"read error, --part", "exec \"$F\" --part /proc/self/mem out.dat", feed::files, 0, 1,
       "Cannot read STL file /proc/self/mem.\n"},
      {"NUL byte, no binary layout", "exec \"$F\" nul.stl out.dat", feed::files, 0, 1,
       "Cannot read STL file nul.stl.\n"},
      {"read error", "exec \"$F\" /proc/self/mem out.dat", feed::files, 0, 1,
       "Cannot read STL file /proc/self/mem.\n"},
      {"read error, output through a link", "exec \"$F\" /proc/self/mem link.dat", feed::files, 0,
       1, "Cannot read STL file /proc/self/mem.\n"},
      {"standard output is the input", "exec \"$F\" in.stl - 1<>in.stl", feed::files, 0, 1,
       "Cannot convert STL file in.stl into itself.\n"},
      {"standard input and output are the input", "exec \"$F\" - - <in.stl 1<>in.stl", feed::files,
       0, 1, "Cannot convert STL file - into itself.\n"},
      // A closed standard stream must not become a file that gets messages.
      {"closed output and error, progress line",
       "exec \"$F\" --progress big.stl out.dat >&- 2>&-",
       feed::files,
       0,
       0,
       "",
       {{"out.dat", big_dat}}},
      {"closed input and error, statistics of a batch",
       "exec \"$F\" --each --stats -j1 in.stl big.stl <&- 2>&-",
       feed::files,
       0,
       0,
       "",
       {{"in.dat", triangle_dat}, {"big.dat", big_dat}}},
      {"closed input and output, a batch with a failing file",
       "exec \"$F\" --each -j2 missing.stl big.stl <&- >&-",
       feed::files,
       0,
       1,
       "",
       {{"big.dat", big_dat}}},
      {"link to a file not made yet, in a batch", "exec \"$F\" --each a.stl b.stl", feed::files, 0,
       2, "Both a.stl and b.stl would be written to b.dat.\n"},
      // The progress line goes to a pipe whose reader leaves after the first line: the run goes
      // on, its lines unread.
      {"progress line to a pipe that closes",
       "\"$F\" --progress fifo.stl out.dat 2>&1 | head -c1 >/dev/null",
       feed::in_bursts,
       0,
       0,
       "",
       {{"out.dat", bursts_dat}}},
      {"empty output name", "exec \"$F\" in.stl ''", feed::files, 0, 1,
       "Cannot open DAT file  for writing.\n"},
      // Written as standard output is (the exit status is cat's).
      {"output named as standard output, a pipe", "\"$F\" in.stl /dev/stdout | cat", feed::files, 0,
       0, triangle_dat},
      {"output named as descriptor 1, a pipe", "\"$F\" in.stl /dev/fd/1 | cat", feed::files, 0, 0,
       triangle_dat},
  };
  if (!sanitized) {
    rows.push_back({"memory limit", "ulimit -v 50000; exec \"$F\" fifo.stl out.dat",
                    feed::endlessly, 0, 1, "Not enough memory to convert STL file fifo.stl.\n"});
    rows.push_back({"memory limit, --part", "ulimit -v 50000; exec \"$F\" --part fifo.stl out.dat",
                    feed::endlessly, 0, 1, "Not enough memory to convert STL file fifo.stl.\n"});
    // Room for the input, none for the temporary file.
    rows.push_back({"descriptor limit", "ulimit -n 4; exec \"$F\" in.stl out.dat", feed::files, 0,
                    1, "Too many files open to convert STL file in.stl.\n"});
  }

  // The test feeds the FIFO; a program that stops reading must not end the test.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const std::string folder = dir / r.why;
    const std::vector<std::string> before = prepare(folder);
    run_outcome run = run_shell(folder, r.command, dir / "said.txt", r.input, r.signal,
                                r.input == feed::endlessly   ? endless_name
                                : r.input == feed::in_bursts ? burst
                                                             : big);
    if (r.signal != 0) {
      EXPECT_EQ(run.signal, r.signal);
    } else {
      EXPECT_EQ(run.exit_status, r.exit_status);
    }
    EXPECT_EQ(run.said, r.said);
    EXPECT_EQ(snapshot(folder), with_written(before, r.written));
  }
  sigaction(SIGPIPE, &previous, nullptr);
}

TEST(RunFile, ABatchOpensNoMoreFilesAtOnceThanItMay) {
  // 1024 jobs would need 2048 descriptors; the limit allows 64, so fewer files go at once.
  temp_dir dir;
  for (int i = 0; i < 200; ++i) write_file(dir / ("f" + std::to_string(i) + ".stl"), triangle_stl);
  run_outcome run = run_shell(dir.path, "ulimit -n 64; exec \"$F\" --each -j 1024 f*.stl",
                              dir / "said.txt", feed::files, 0, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.said, "");
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(read_file(dir / ("f" + std::to_string(i) + ".dat")), triangle_dat) << i;
}

TEST(RunFile, AStopSignalIgnoredFromTheStartStaysIgnored) {
  // As under nohup: the hang-up comes at mid-run, and the conversion goes on to its end.
  temp_dir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.stl").c_str(), 0600), 0);
  std::string stl, dat;
  for (int i = 0; i < 20000; ++i) stl += triangle_stl, dat += triangle_dat;
  run_outcome run = run_shell(dir.path, "trap '' HUP; exec \"$F\" fifo.stl out.dat",
                              dir / "said.txt", feed::then_signal, SIGHUP, stl);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.said, "");
  EXPECT_TRUE(read_file(dir / "out.dat") == dat);
}

TEST(RunFile, ReplacesTheFileALinkPointsToAndKeepsItsPermissions) {
  temp_dir dir;
  write_file(dir / "in.stl", triangle_stl);
  fs::create_directory(dir / "sub");
  write_file(dir / "sub/target.dat", earlier);
  ASSERT_EQ(chmod((dir / "sub/target.dat").c_str(), 0604), 0);
  fs::create_symlink("sub/target.dat", dir / "link.dat");
  fs::create_symlink("link.dat", dir / "link2.dat");  // links to links are followed too

  process_result run = run_facetor({"in.stl", "link2.dat"}, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
  EXPECT_TRUE(fs::is_symlink(dir / "link2.dat"));
  EXPECT_EQ(read_file(dir / "sub/target.dat"), triangle_dat);
  struct stat info;
  ASSERT_EQ(stat((dir / "sub/target.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(fs::directory_iterator(dir / "sub")->path().filename(), "target.dat");

  // A link to a file that does not exist yet creates that file.
  fs::create_symlink("sub/new.dat", dir / "dangling.dat");
  run = run_facetor({"in.stl", "dangling.dat"}, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(dir / "sub/new.dat"), triangle_dat);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.dat"));
}

TEST(RunFile, ANewOutputGetsThePermissionsOfAnyNewFile) {
  temp_dir dir;
  write_file(dir / "in.stl", triangle_stl);
  for (auto [mask, mode] : {std::pair{"022", 0644u}, std::pair{"027", 0640u}}) {
    std::string command = "cd '" + dir.path + "' && umask " + mask + " && " + FACETOR_EXE +
                          " in.stl new" + mask + ".dat";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct stat info;
    ASSERT_EQ(stat((dir / ("new" + std::string(mask) + ".dat")).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << mask;
  }
}

TEST(RunFile, AFolderThatTakesNoNewFileIsRefused) {
  // /proc/self/comm can be written, but its folder takes no temporary file: the output is
  // refused rather than written in place, where a failure would damage it.
  temp_dir dir;
  write_file(dir / "in.stl", triangle_stl);
  process_result run = run_facetor({"in.stl", "/proc/self/comm"}, dir.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "Cannot open DAT file /proc/self/comm for writing.\n");
}

TEST(RunFile, ControlBytesInNamesAreEscapedInMessages) {
  temp_dir dir;
  struct row {
    std::string name, shown;
  };
  const row rows[] = {
      {"line\nforged", "line\\nforged"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"tab\there\r", "tab\\there\\r"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash\x01", "back\\\\slash\\x01"},
      {"back\\slash", "back\\slash"},  // no control byte: as it is
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const row& r : rows) {
    process_result run = run_facetor({r.name, "out.dat"}, dir.path);
    EXPECT_EQ(run.exit_status, 1) << r.shown;
    EXPECT_EQ(run.out, "Cannot open STL file " + r.shown + " for reading.\n");
  }
  write_file(dir / "in.stl", triangle_stl);
  process_result run = run_facetor({"in.stl", "no\nsuch/out.dat"}, dir.path);
  EXPECT_EQ(run.out, "Cannot open DAT file no\\nsuch/out.dat for writing.\n");
}

}  // namespace
