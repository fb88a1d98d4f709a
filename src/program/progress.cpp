#include "program/progress.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/compat.hpp"

namespace facetor {

namespace {

// A few updates a second; on a terminal nothing shows before a second has passed, so that
// quick runs stay silent.
constexpr std::chrono::milliseconds update_interval(250);
constexpr std::chrono::seconds terminal_delay(1);

// `value` with one decimal, independent of any locale.
std::string one_decimal(double value) {
  char text[32];
  auto [end, error] =
      compat::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  return error == std::errc() ? std::string(text, end) : "?";
}

std::string megabytes(std::uint64_t bytes) { return one_decimal(double(bytes) / 1e6) + " MB"; }

// "42 s" under a minute, else "3:05"; rounded up, so that work left never shows as "0 s".
std::string duration(double seconds) {
  const auto whole = static_cast<std::uint64_t>(std::ceil(seconds));
  if (whole < 60) return std::to_string(whole) + " s";
  const std::uint64_t s = whole % 60;
  return std::to_string(whole / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

void write_stderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

progress_meter::progress_meter(progress_style style, std::uint64_t total_bytes,
                               std::size_t total_files, bool builds)
    : style_(style),
      total_bytes_(total_bytes),
      total_files_(total_files),
      builds_(builds),
      start_(clock::now()),
      next_draw_(std::chrono::duration_cast<clock::duration>(style == progress_style::terminal
                                                                 ? clock::duration(terminal_delay)
                                                                 : clock::duration(update_interval))
                     .count()) {}

void progress_meter::add_bytes(std::uint64_t bytes) {
  bytes_.fetch_add(bytes, std::memory_order_relaxed);
  maybe_draw();
}

void progress_meter::add_built(std::uint64_t bytes) {
  built_.fetch_add(bytes, std::memory_order_relaxed);
  maybe_draw();
}

void progress_meter::file_done() {
  files_.fetch_add(1, std::memory_order_relaxed);
  maybe_draw();
}

std::unique_lock<std::mutex> progress_meter::hold() {
  std::unique_lock<std::mutex> lock(drawing_);
  erase();
  return lock;
}

void progress_meter::finish() {
  std::lock_guard<std::mutex> lock(drawing_);
  if (style_ == progress_style::terminal) {
    erase();
    return;
  }
  // The last update may have shown the end already, when the last file finished.
  const counts now = counted();
  if (drawn_ && *drawn_ == now) return;
  draw(line_of(std::chrono::duration<double>(clock::now() - start_).count(), now));
}

std::string progress_meter::line(double seconds) const { return line_of(seconds, counted()); }

progress_meter::counts progress_meter::counted() const {
  return {bytes_.load(std::memory_order_relaxed), built_.load(std::memory_order_relaxed),
          files_.load(std::memory_order_relaxed)};
}

std::string progress_meter::line_of(double seconds, const counts& done) const {
  const std::uint64_t bytes = done.bytes;
  // The percentage and the time left go by the work: the bytes read, and with a part the
  // work after reading as well.
  const std::uint64_t total_work = builds_ ? 2 * total_bytes_ : total_bytes_;
  const std::uint64_t work = std::min(bytes + (builds_ ? done.built : 0), total_work);
  std::string text;
  if (total_files_ > 0)
    text = std::to_string(done.files) + " of " + std::to_string(total_files_) + " files, ";
  text += megabytes(bytes);
  if (total_bytes_ > 0)
    text +=
        " of " + megabytes(total_bytes_) + " (" + std::to_string(work * 100 / total_work) + "%)";
  const double rate = seconds > 0 ? double(bytes) / seconds : 0;
  text += ", " + one_decimal(rate / 1e6) + " MB/s";
  const double work_rate = seconds > 0 ? double(work) / seconds : 0;
  if (total_work > work && work_rate > 0)
    text += ", " + duration(double(total_work - work) / work_rate) + " left";
  return text;
}

// The clock is read on every call, but a call comes once per block read (128 KiB), so it
// costs nothing next to the conversion; only one thread draws, and none waits for it.
void progress_meter::maybe_draw() {
  const clock::duration since = clock::now() - start_;
  if (since.count() < next_draw_.load(std::memory_order_relaxed)) return;
  std::unique_lock<std::mutex> lock(drawing_, std::try_to_lock);
  if (!lock.owns_lock() || since.count() < next_draw_.load(std::memory_order_relaxed)) return;
  next_draw_.store(std::chrono::duration_cast<clock::duration>(since + update_interval).count(),
                   std::memory_order_relaxed);
  const counts now = counted();
  draw(line_of(std::chrono::duration<double>(since).count(), now));
  drawn_ = now;
}

void progress_meter::draw(const std::string& text) {
  if (style_ == progress_style::lines) {
    write_stderr(text + "\n");
    return;
  }
  // Blanks over whatever is left of a longer line before.
  std::string out = "\r" + text;
  if (text.size() < shown_) out.append(shown_ - text.size(), ' ');
  shown_ = std::max(shown_, text.size());
  write_stderr(out);
}

void progress_meter::erase() {
  if (style_ != progress_style::terminal || shown_ == 0) return;
  write_stderr("\r" + std::string(shown_, ' ') + "\r");
  shown_ = 0;
}

std::ptrdiff_t counting_source::read(std::span<char> into) {
  const std::ptrdiff_t got = in_.read(into);
  if (got > 0) meter_.add_bytes(static_cast<std::uint64_t>(got));
  return got;
}

}  // namespace facetor
