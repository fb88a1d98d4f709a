// The progress line's text, from counts and a time given by the test.
#include "program/progress.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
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

TEST(Progress, APartsBuildCountsAsMuchAsItsReading) {
  // All of the input read is half the work of a part: the line stays below 100% and keeps a
  // time left until the build is done, and a moment of work left is never "0 s".
  progress_meter part(progress_style::lines, 100'000'000, 0, true);
  part.add_bytes(100'000'000);
  EXPECT_EQ(part.line(2.0), "100.0 MB of 100.0 MB (50%), 50.0 MB/s, 2 s left");
  part.add_built(70'000'000);
  EXPECT_EQ(part.line(3.0), "100.0 MB of 100.0 MB (85%), 33.3 MB/s, 1 s left");
  part.add_built(29'990'000);
  EXPECT_EQ(part.line(4.0), "100.0 MB of 100.0 MB (99%), 25.0 MB/s, 1 s left");
  part.add_built(10'000);
  EXPECT_EQ(part.line(4.0), "100.0 MB of 100.0 MB (100%), 25.0 MB/s");
}

TEST(Progress, TheLastLineIsPrintedOnce) {
  // The last file's end draws a line when the last update is old enough; the end of the run
  // then has nothing new to show.
  testing::internal::CaptureStderr();
  {
    progress_meter meter(progress_style::lines, 0, 2);
    meter.file_done();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    meter.file_done();
    meter.finish();
  }
  const std::string drawn = testing::internal::GetCapturedStderr();
  EXPECT_EQ(drawn.substr(0, 26), "2 of 2 files, 0.0 MB, 0.0 ") << drawn;
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\n'), 1) << drawn;

  // When something was counted after the last line drawn, the end shows it.
  testing::internal::CaptureStderr();
  {
    progress_meter meter(progress_style::lines, 0, 2);
    meter.file_done();
    meter.finish();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, 14), "1 of 2 files, ");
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
