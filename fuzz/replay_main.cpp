// Runs a fuzz target over saved inputs, so every build replays the corpus, not only the
// clang build that links libFuzzer. Usage: <replay> <file or folder>...
// A broken property aborts the run; an empty corpus is an error too, since a replay that runs
// nothing proves nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "fuzz_support.hpp"

namespace {

// Runs the target on one file's bytes, held in a buffer of exactly their size so that
// AddressSanitizer sees a read past the end.
void replay(const std::filesystem::path& file) {
  std::size_t size = std::filesystem::file_size(file);
  auto bytes = std::make_unique<char[]>(size);
  std::ifstream in(file, std::ios::binary);
  if (!in.read(bytes.get(), static_cast<std::streamsize>(size))) {
    std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
    std::exit(1);
  }
  std::fprintf(stderr, "%s\n", file.string().c_str());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.get()), size);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  std::sort(files.begin(), files.end());  // the same order in every run
  for (const auto& file : files) replay(file);
  std::printf("replayed %zu inputs\n", files.size());
  return 0;
}
