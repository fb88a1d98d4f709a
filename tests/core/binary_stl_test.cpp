// Binary STL input and how it is told apart from ASCII, with files built byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "common/compat.hpp"
#include "core/printf_g.hpp"
#include "core/streams.hpp"
#include "facetor/convert.hpp"

using namespace facetor;
using namespace std::string_literals;

namespace {

using facet = std::array<float, 9>;  // three vertices

// Lowest byte goes first, whatever the byte order of the machine running the test: 7 becomes 07 00
// 00 00. Any value below 16,777,216 therefore puts at least one NUL into the count field, even
// when the header itself is all spaces.
void put_u32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

// An 80-byte header starting with `header_text`, padded with `pad`, the count `stated`, and
// one record per facet with a junk normal and attribute word (never read).
std::string binary_stl(std::string_view header_text, char pad, std::uint32_t stated,
                       const std::vector<facet>& facets) {
  std::string bytes(header_text);
  // Also cuts a longer `header_text`, so the count always starts at byte 80. The choice of `pad`
  // matters: '\0' puts a NUL in the header, ' ' leaves the count as the only possible source of
  // one.
  bytes.resize(80, pad);
  put_u32(bytes, stated);
  for (const facet& f : facets) {
    // Non-zero values that would show up in the output if a reader took the normal for
    // coordinates.
    for (float normal : {9.5f, -9.5f, 99.f})
      put_u32(bytes, compat::bit_cast<std::uint32_t>(normal));
    for (float c : f) put_u32(bytes, compat::bit_cast<std::uint32_t>(c));
    // These two bytes bring the record to 12 + 36 + 2 = 50, the size that every length in these
    // tests is built on.
    bytes += "\x7F\x01";
  }
  return bytes;
}

// The triangle lines that the facets must give, written by printf itself.
std::string expected_lines(const std::vector<facet>& facets) {
  std::string lines;
  for (const facet& f : facets) {
    // Colour 11 stands for every facet, even when the binary header begins with "solid": that text
    // neither writes a solid line nor picks a colour.
    lines += "3 11";
    for (float c : f) lines.append(" ").append(printf_g(c));
    lines += "\n";
  }
  return lines;
}

// The second facet mixes the forms "%g" can take: plain fractions, 1e+06 and 3e-05 with exponents,
// and a zero that keeps its sign.
const std::vector<facet> cube_corner = {{0, 0, 0, 10, 0, 0, 0, 10, 0},
                                        {1.5f, -2.25f, 0.1f, 1e6f, 3e-5f, -0.f, 7, 8, 9}};

struct convert_result {
  convert_status status;
  std::string ldraw;
};

convert_result convert(std::string_view stl) {
  convert_result r;
  convert_stats stats;
  r.status = convert_memory(stl, r.ldraw, stats);
  return r;
}

TEST(BinaryStl, ConvertsByEitherDetectionRule) {
  struct row {
    const char* why;
    std::string bytes;
    std::vector<facet> facets;
  };
  // Two facets make 84 + 2 * 50 = 184 bytes. In the first three rows the stated count gives
  // exactly the file's size. Counts of 0 and 7 would need 84 and 434 bytes, so there the NUL marks
  // the file as binary and the size gives the two facets.
  const row rows[] = {
      {"header starts with solid, count right",
       binary_stl("solid cube exported", ' ', 2, cube_corner), cube_corner},
      {"header of spaces, count right", binary_stl("", ' ', 2, cube_corner), cube_corner},
      {"no facets", binary_stl("solid x", ' ', 0, {}), {}},
      {"count left at 0, NUL in the header", binary_stl("solid x", '\0', 0, cube_corner),
       cube_corner},
      {"count wrong, NUL in the header", binary_stl("", '\0', 7, cube_corner), cube_corner},
  };
  for (const row& r : rows) {
    convert_result result = convert(r.bytes);
    EXPECT_EQ(result.status, convert_status::ok) << r.why;
    EXPECT_EQ(result.ldraw, expected_lines(r.facets)) << r.why;
  }
}

TEST(BinaryStl, BrokenBinaryFilesAreRefused) {
  // The count 2 is stored as 02 00 00 00, so even the 83-byte cut keeps a NUL. Without one, these
  // inputs would be taken for text instead of being refused.
  std::string whole = binary_stl("solid x", ' ', 2, cube_corner);
  std::string truncated = whole.substr(0, whole.size() - 1);
  std::string padded = whole + ' ';
  std::string short_header = whole.substr(0, 83);
  for (const std::string* bytes : {&truncated, &padded, &short_header})
    EXPECT_EQ(convert(*bytes).status, convert_status::not_stl) << bytes->size() << " bytes";
}

TEST(BinaryStl, StreamsWithANulInTheirFirstBytesAreReadToTheirEnd) {
  // Without a size, as from a pipe: the stated count does not matter, the length must fit.
  std::vector<facet> many;
  // The index in the first and fifth coordinates makes each facet different, so a record lost or
  // repeated where two blocks meet changes the output.
  for (int i = 0; i < 20001; ++i) many.push_back({float(i), 1, 2, 3, float(-i), 5, 6, 7, 0.5f});
  std::vector<facet> one_block(many.begin(), many.begin() + 20000);  // the reader's block
  std::string whole = binary_stl("solid x", ' ', 2, cube_corner);
  struct row {
    const char* why;
    std::string bytes;
    convert_status status;
    std::string ldraw;
  };
  const row rows[] = {
      {"count right", whole, convert_status::ok, expected_lines(cube_corner)},
      {"count wrong, NUL in the header", binary_stl("", '\0', 7, cube_corner), convert_status::ok,
       expected_lines(cube_corner)},
      {"header alone", binary_stl("", '\0', 0, {}), convert_status::ok, ""},
      {"one read block", binary_stl("", ' ', 20000, one_block), convert_status::ok,
       expected_lines(one_block)},
      {"past a read block", binary_stl("", ' ', 3, many), convert_status::ok, expected_lines(many)},
      {"a partial record at the end", whole.substr(0, whole.size() - 1), convert_status::not_stl,
       ""},
      {"a byte too many", whole + ' ', convert_status::not_stl, ""},
      {"shorter than a header", whole.substr(0, 83), convert_status::not_stl, ""},
      {"a NUL in a short text", std::string("ab\0c", 4), convert_status::not_stl, ""},
      {"no NUL in the first 84 bytes: text",
       std::string(84, ' ') + "\nvertex 1 2 3\0 x\nvertex 4 5 6\nvertex 7 8 9\nendloop\n"s,
       convert_status::ok, "3 11 1 2 3 4 5 6 7 8 9\n"},
  };
  for (const row& r : rows) {
    // Reads of 7 bytes split the 84-byte header and every 50-byte record, so leftovers must be
    // carried from one read to the next; 65536 takes the small inputs in one piece.
    for (std::size_t chunk : {std::size_t{7}, std::size_t{65536}}) {
      chunked_source in(r.bytes, chunk);
      limited_sink out;
      convert_stats stats;
      EXPECT_EQ(convert_stl(in, std::nullopt, out, stats), r.status)
          << r.why << ", chunk " << chunk;
      // For refused input only the status is checked, since a stream's bad length shows only at
      // its end and whole records may come before it.
      if (r.status == convert_status::ok) {
        EXPECT_EQ(out.text, r.ldraw) << r.why << ", chunk " << chunk;
      }
    }
  }
}

TEST(BinaryStl, SpecialFloatsAreWrittenAsPercentGOfTheirDouble) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const std::vector<facet> specials = {
      {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), inf, -inf,
       std::numeric_limits<float>::denorm_min(), -0.f, std::numeric_limits<float>::max(),
       std::numeric_limits<float>::min(), 0.1f}};
  convert_result result = convert(binary_stl("", '\0', 1, specials));
  EXPECT_EQ(result.status, convert_status::ok);
  EXPECT_EQ(result.ldraw, expected_lines(specials));
  // The literal pins the texts themselves, so the check does not rest on `printf_g` alone. It also
  // shows the rounding: 0.1f widens to about 0.10000000149, which six digits bring back to 0.1.
  EXPECT_EQ(result.ldraw, "3 11 nan -nan inf -inf 1.4013e-45 -0 3.40282e+38 1.17549e-38 0.1\n");
}

// More records than one read block holds (20,000), their lines twice the writer's 1 MiB
// buffer, every line compared with printf's.
TEST(BinaryStl, EveryBlockOfRecordsIsWritten) {
  std::vector<facet> facets(20'000 + 123);
  // The fraction repeats after 9973 facets and the exponent after 100, which share no factor, so
  // no two of the 20,123 facets are equal and a swapped block would be noticed. For i = 1, k = 0
  // the value is -(1 + 9/9973) / 2, written -0.500451.
  for (std::size_t i = 0; i < facets.size(); ++i)
    for (std::size_t k = 0; k < 9; ++k)  // "%g" texts of up to 12 characters
      facets[i][k] = -std::ldexp(1.0f + float((i * 9 + k) % 9973) / 9973.0f, -int(i % 100));
  convert_result result = convert(binary_stl("", ' ', std::uint32_t(facets.size()), facets));
  const std::string expected = expected_lines(facets);
  EXPECT_EQ(result.status, convert_status::ok);
  // Must stop the test on a difference: `std::mismatch` below gets no end for `expected` and would
  // run past it if the result were longer.
  ASSERT_EQ(result.ldraw.size(), expected.size());
  // Finding the first difference keeps a failure message to 200 characters instead of megabytes of
  // lines.
  auto [differs, _] = std::mismatch(result.ldraw.begin(), result.ldraw.end(), expected.begin());
  EXPECT_TRUE(differs == result.ldraw.end())
      << "from byte " << differs - result.ldraw.begin() << ": "
      << std::string_view(result.ldraw).substr(std::size_t(differs - result.ldraw.begin()), 200);
}

TEST(BinaryStl, TextsAreReadAsAscii) {
  // 84 + 50 * 1 bytes of text: its bytes 80-83 ("    ") state a huge count, and it holds no
  // NUL, so it stays ASCII.
  std::string text = "vertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n";
  // Four spaces read as a count give 538,976,288, while 134 is exactly the length of a file with
  // one record. Only the lack of a NUL decides here.
  text.resize(134, ' ');
  ASSERT_EQ(detect_layout(text, text.size()).kind, stl_kind::ascii);
  convert_result result = convert(text);
  EXPECT_EQ(result.status, convert_status::ok);
  EXPECT_EQ(result.ldraw, "3 11 1 2 3 4 5 6 7 8 9\n");
}

TEST(BinaryStl, SameFacetsGiveTheSameTrianglesAsAscii) {
  std::string ascii = "solid x\n";
  for (const facet& f : cube_corner) {
    ascii += "facet normal 0 0 1\nouter loop\n";
    for (int v = 0; v < 3; ++v) {
      ascii += "vertex";
      // Six digits lose part of a float such as 0.1f, but reading "0.1" and writing it again gives
      // the same text, which is all the comparison needs.
      for (int axis = 0; axis < 3; ++axis) ascii.append(" ").append(printf_g(f[3 * v + axis]));
      ascii += "\n";
    }
    ascii += "endloop\nendfacet\n";
  }
  ascii += "endsolid x\n";
  convert_result from_ascii = convert(ascii);
  convert_result from_binary = convert(binary_stl("solid x", ' ', 2, cube_corner));
  // The named solid adds its header lines only on the ASCII side; the triangle lines, colour
  // included, must be identical.
  EXPECT_EQ(from_ascii.ldraw, "\n0 solid x\n\n" + from_binary.ldraw);
}

TEST(BinaryStl, DetectionRules) {
  std::string header_with_nul(84, ' ');
  header_with_nul[10] = '\0';
  std::string spaces(84, ' ');
  // Its count bytes, 03 00 00 00, supply the NUL that the second row relies on once the size no
  // longer fits three facets.
  std::string count_3 = binary_stl("", ' ', 3, {}).substr(0, 84);
  struct row {
    const char* why;
    std::string_view head;
    std::uint64_t size;
    stl_kind kind;
    std::uint64_t facets;
  };
  // Size is passed apart from the leading bytes, so no whole file is needed. With a NUL, 584 bytes
  // give (584 - 84) / 50 = 10 facets and 585 leave a remainder, hence broken; without a NUL the
  // same 584 bytes are text. Kinds other than binary report 0 facets.
  const row rows[] = {
      {"stated count fits the size", count_3, 84 + 150, stl_kind::binary, 3},
      {"stated count fits, NUL in count", count_3, 84 + 100, stl_kind::binary, 2},
      {"NUL, size fits other count", header_with_nul, 84 + 500, stl_kind::binary, 10},
      {"NUL, size off by one", header_with_nul, 84 + 501, stl_kind::broken, 0},
      {"NUL in a short file", std::string_view("ab\0c", 4), 4, stl_kind::broken, 0},
      {"no NUL, size fits no count", spaces, 84 + 500, stl_kind::ascii, 0},
      {"empty", "", 0, stl_kind::ascii, 0},
  };
  for (const row& r : rows) {
    stl_layout layout = detect_layout(r.head, r.size);
    EXPECT_EQ(layout.kind, r.kind) << r.why;
    EXPECT_EQ(layout.facets, r.facets) << r.why;
  }
}

}  // namespace
