// The progress line's text, from counts and a time given by the test.
#include "program/progress.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace facetor;

namespace {

TEST(Progress, LineShowsDonePercentRateAndTimeLeft) {
  progress_meter one_file(progress_style::lines, 200'000'000, 0);
  one_file.add_bytes(50'000'000);
  EXPECT_EQ(one_file.line(1.0), "50.0 MB of 200.0 MB (25%), 50.0 MB/s, 3 s left");
  EXPECT_EQ(one_file.line(0.0), "50.0 MB of 200.0 MB (25%), 0.0 MB/s");
  one_file.add_bytes(150'000'000);
  EXPECT_EQ(one_file.line(2.0), "200.0 MB of 200.0 MB (100%), 100.0 MB/s");

  progress_meter pipe(progress_style::lines, 0, 0);  // size not known
  pipe.add_bytes(25'000'000);
  EXPECT_EQ(pipe.line(0.5), "25.0 MB, 50.0 MB/s");

  progress_meter batch(progress_style::lines, 1'000'000'000, 200);
  batch.file_done();
  batch.file_done();
  batch.add_bytes(1'000'000);
  EXPECT_EQ(batch.line(1.0), "2 of 200 files, 1.0 MB of 1000.0 MB (0%), 1.0 MB/s, 16:39 left");
  batch.add_bytes(9'000'000);
  EXPECT_EQ(batch.line(1.0), "2 of 200 files, 10.0 MB of 1000.0 MB (1%), 10.0 MB/s, 1:39 left");
}

// A source that gives `blocks` blocks of `size` bytes.
struct blocks_source final : byte_source {
  int blocks;
  std::ptrdiff_t read(std::span<char> into) override {
    if (blocks == 0) return 0;
    if (blocks < 0) return -1;
    --blocks;
    return static_cast<std::ptrdiff_t>(into.size());
  }
};

TEST(Progress, CountingSourcePassesReadsThroughAndCountsTheBytes) {
  progress_meter meter(progress_style::lines, 0, 0);
  blocks_source blocks;
  blocks.blocks = 3;
  counting_source counted(blocks, meter);
  std::vector<char> block(100'000);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(counted.read(block), 100'000);
  EXPECT_EQ(counted.read(block), 0);
  blocks.blocks = -1;
  EXPECT_EQ(counted.read(block), -1);  // an error passes through, and counts nothing
  EXPECT_EQ(meter.line(1.0), "0.3 MB, 0.3 MB/s");
}

}  // namespace
