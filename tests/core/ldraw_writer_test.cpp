// The LDraw writer's buffer with the longest lines it can be given.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "core/ldraw_writer.hpp"

using namespace facetor;

namespace {

struct string_sink final : byte_sink {
  std::string text;
  bool write(std::span<const char> bytes) override {
    text.append(bytes.data(), bytes.size());
    return true;
  }
};

// Lines of the longest kind, an int colour of eleven characters and nine "%g" texts of
// thirteen, over more than twice the 1 MiB buffer: a buffer flushed too late would be written
// past its end (which the sanitizer build reports) or lose lines.
TEST(LdrawWriter, LongestLinesAcrossManyBuffers) {
  string_sink sink;
  ldraw_writer writer(sink);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    double c = -(1 + i / 20000.0) * 1e-100;
    vertex v{c, c * 1.5, c * 1.75};
    writer.triangle(INT_MIN, v, v, v);
    char line[256];
    std::snprintf(line, sizeof line, "3 %d %g %g %g %g %g %g %g %g %g\n", INT_MIN, v[0], v[1], v[2],
                  v[0], v[1], v[2], v[0], v[1], v[2]);
    expected += line;
  }
  ASSERT_TRUE(writer.finish());
  ASSERT_EQ(sink.text.size(), expected.size());
  auto [differs, _] = std::mismatch(sink.text.begin(), sink.text.end(), expected.begin());
  EXPECT_TRUE(differs == sink.text.end())
      << "from byte " << differs - sink.text.begin() << ": "
      << std::string_view(sink.text).substr(std::size_t(differs - sink.text.begin()), 200);
}

}  // namespace
