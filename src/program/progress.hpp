// Progress on standard error while a long run goes on: bytes or files done, percent, MB/s and
// time left.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "facetor/convert.hpp"

namespace facetor {

// How the progress line is shown.
enum class progress_style {
  terminal,  // one line redrawn in place, from one second on, erased at the end
  lines,     // a line per update from the start and a last line at the end (--progress)
};

// Counts the bytes and files of a run and draws the progress line a few times a second.
// add_bytes(), file_done() and hold() may be called from any thread.
class progress_meter {
 public:
  // `total_bytes` 0: not known (a pipe); `total_files` 0: a run of one file. With `builds`
  // (--part), the work after the reading counts as much as the reading itself.
  progress_meter(progress_style style, std::uint64_t total_bytes, std::size_t total_files,
                 bool builds = false);
  progress_meter(const progress_meter&) = delete;
  progress_meter& operator=(const progress_meter&) = delete;

  // Counts bytes read; draws when the last update is old enough. Costs an atomic add and a
  // clock read.
  void add_bytes(std::uint64_t bytes);
  // Counts work after the reading, in bytes of the input it stands for.
  void add_built(std::uint64_t bytes);
  // Counts a file finished.
  void file_done();
  // Erases the line and keeps it away while the caller holds the lock, so that messages on
  // the terminal do not run into it.
  std::unique_lock<std::mutex> hold();
  // The end of the run: erases the line (terminal), or prints the last one (lines).
  void finish();

  // The line as it would be drawn after `seconds`: for the tests.
  std::string line(double seconds) const;

 private:
  using clock = std::chrono::steady_clock;
  struct counts {
    std::uint64_t bytes = 0;
    std::uint64_t built = 0;
    std::size_t files = 0;
    bool operator==(const counts&) const = default;
  };
  counts counted() const;
  std::string line_of(double seconds, const counts& done) const;
  void maybe_draw();
  void draw(const std::string& text);
  void erase();

  const progress_style style_;
  const std::uint64_t total_bytes_;
  const std::size_t total_files_;
  const bool builds_;
  const clock::time_point start_;
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::uint64_t> built_{0};
  std::atomic<std::size_t> files_{0};
  std::atomic<std::int64_t> next_draw_;  // clock ticks since start_ before which nothing is drawn
  std::mutex drawing_;
  std::size_t shown_ = 0;        // the width of the line on the terminal, 0 when none is
  std::optional<counts> drawn_;  // what the last update drawn showed (--progress lines)
};

// A byte_source that counts what passes through it into a progress meter.
class counting_source final : public byte_source {
 public:
  counting_source(byte_source& in, progress_meter& meter) : in_(in), meter_(meter) {}
  std::ptrdiff_t read(std::span<char> into) override;

 private:
  byte_source& in_;
  progress_meter& meter_;
};

}  // namespace facetor
