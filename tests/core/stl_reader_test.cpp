// Choosing the reader and driving it: byte order marks, and stopping at the first failed write.
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>

#include "common/compat.hpp"
#include "core/streams.hpp"
#include "facetor/convert.hpp"

using namespace facetor;
using facetor::chunked_source;
using facetor::limited_sink;

namespace {

const std::string facet =
    "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1.5 0\n"
    "endloop\nendfacet\n";

TEST(ConvertStl, SkipsAByteOrderMarkAtTheStartOnly) {
  struct row {
    const char* why;
    std::string stl, ldraw;
  };
  const row rows[] = {
      {"mark before a solid line", "\xEF\xBB\xBFsolid brick_4\n" + facet + "endsolid brick_4\n",
       "\n0 solid brick_4\n\n3 4 0 0 0 1 0 0 0 1.5 0\n"},
      {"mark before a vertex line",
       "\xEF\xBB\xBFvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n",
       "3 11 1 2 3 4 5 6 7 8 9\n"},
      {"mark alone", "\xEF\xBB\xBF", ""},
      {"a second mark is part of the first line", "\xEF\xBB\xBF\xEF\xBB\xBFsolid brick_4\n", ""},
      {"a mark on a later line is part of that line", "solid a\n\xEF\xBB\xBFsolid brick_4\n",
       "\n0 solid a\n\n"},
      {"an incomplete mark is part of the first line", "\xEF\xBBsolid brick_4\n", ""},
      {"a mark after leading blanks is part of the line", " \xEF\xBB\xBFsolid brick_4\n", ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(convert_text(r.stl), r.ldraw) << r.why;
    // The same from a pipe, a byte a read: the mark may arrive in pieces.
    chunked_source in(r.stl, 1);
    limited_sink out;
    convert_stats stats;
    EXPECT_EQ(convert_stl(in, std::nullopt, out, stats), convert_status::ok) << r.why;
    EXPECT_EQ(out.text, r.ldraw) << r.why << ", as a stream";
  }
}

void put_u32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

// A binary STL file of `facets` records whose coordinates count up.
std::string binary_stl(std::uint32_t facets) {
  std::string bytes(80, '\0');
  put_u32(bytes, facets);
  for (std::uint32_t f = 0; f < facets; ++f) {
    for (std::uint32_t c = 0; c < 12; ++c)
      put_u32(bytes, compat::bit_cast<std::uint32_t>(float(f % 1000 + c)));
    bytes.append(2, '\0');
  }
  return bytes;
}

TEST(ConvertStl, TheFirstFailedWriteEndsTheRun) {
  std::string ascii;
  for (int i = 0; i < 300000; ++i) ascii += facet;  // 23 MB
  std::string binary = binary_stl(500000);          // 25 MB
  struct row {
    const char* why;
    const std::string& stl;
    bool sized;  // a regular file, or a pipe
  };
  const row rows[] = {
      {"ASCII", ascii, true},
      {"ASCII from a pipe", ascii, false},
      {"binary file", binary, true},
      {"binary from a pipe", binary, false},
  };
  for (const row& r : rows) {
    // Refused at once, or after the first write went through.
    for (std::size_t room : {std::size_t{0}, std::size_t{100000}}) {
      chunked_source in(r.stl, 65536);
      limited_sink out(room);
      convert_stats stats;
      std::optional<std::uint64_t> size;
      if (r.sized) size = r.stl.size();
      EXPECT_EQ(convert_stl(in, size, out, stats), convert_status::write_failed) << r.why;
      EXPECT_EQ(out.refused, 1u) << r.why << ": nothing is written after a failed write";
      // The output buffer's megabyte fills from some three megabytes of these facets (their
      // lines are a third of their text), and a read block holds at most another megabyte.
      EXPECT_LT(in.handed_out, 5u << 20) << r.why << ", room " << room;
    }
  }
}

}  // namespace
