// Checks format_float_g against printf("%g", double(f)) for every one of the 2^32 float bit
// patterns, on as many threads as asked (two by default). Not a test: it runs for many
// CPU-minutes. Usage: float_g_check [threads]. Prints the count of mismatches and the first
// few; the exit status is 1 when there is any.
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/format_g.hpp"

namespace {

std::atomic<std::uint64_t> mismatches{0};
std::mutex report_lock;

// Checks the bit patterns from `first` up to `last` (exclusive).
void check_range(std::uint64_t first, std::uint64_t last) {
  for (std::uint64_t bits = first; bits < last; ++bits) {
    float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    char expected[32];
    int length = std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
    char actual[32];
    auto [end, error] = facetor::format_float_g(actual, actual + sizeof actual, value);
    if (error == std::errc{} && end - actual == length &&
        std::memcmp(actual, expected, static_cast<std::size_t>(length)) == 0)
      continue;
    if (mismatches.fetch_add(1) < 20) {
      std::lock_guard lock(report_lock);
      std::printf("0x%08llx: printf \"%s\", format_float_g \"%.*s\"\n",
                  static_cast<unsigned long long>(bits), expected,
                  error == std::errc{} ? static_cast<int>(end - actual) : 0, actual);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 2;
  if (threads == 0) threads = 1;
  auto start = std::chrono::steady_clock::now();
  // Small slices handed out in turn, so that a thread slowed by other work does not hold up
  // the end.
  constexpr std::uint64_t total = std::uint64_t{1} << 32, slice = std::uint64_t{1} << 24;
  std::atomic<std::uint64_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      for (std::uint64_t from; (from = next.fetch_add(slice)) < total;) {
        check_range(from, from + slice);
        if ((from / slice) % 16 == 15) {  // a line per sixteenth, to follow a long run
          std::lock_guard lock(report_lock);
          std::fprintf(stderr, "%llu of 16 slices of 2^28 started\n",
                       static_cast<unsigned long long>(from / slice / 16 + 1));
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu float bit patterns checked on %u threads in %.0f s: %llu mismatches\n",
              static_cast<unsigned long long>(total), threads, seconds,
              static_cast<unsigned long long>(mismatches.load()));
  return mismatches.load() == 0 ? 0 : 1;
}
