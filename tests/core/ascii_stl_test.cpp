// The converter's line rules, run in memory through the same code path as the program.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/printf_g.hpp"
#include "core/streams.hpp"
#include "core/triangle_sink.hpp"
#include "facetor/convert.hpp"

using namespace facetor;

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

std::string repeat(std::string_view line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

const std::string facet =
    "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1.5 0\n"
    "endloop\nendfacet\n";

TEST(ConvertAscii, LinesAndGroups) {
  struct row {
    const char* why;
    std::string stl, ldraw;
  };
  const row rows[] = {
      {"one facet in a solid", "solid cube\n" + facet + "endsolid cube\n",
       "\n0 solid cube\n\n3 11 0 0 0 1 0 0 0 1.5 0\n"},
      {"empty input", "", ""},
      {"no solid line: colour 11, no header", facet + facet,
       "3 11 0 0 0 1 0 0 0 1.5 0\n3 11 0 0 0 1 0 0 0 1.5 0\n"},
      {"one and two vertices write nothing",
       "vertex 1 2 3\nendloop\nvertex 1 2 3\nvertex 4 5 6\nendloop\n", ""},
      {"four vertices: the first three",
       "vertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3\nvertex 4 4 4\nendloop\n",
       "3 11 1 1 1 2 2 2 3 3 3\n"},
      {"300 vertices: the first three",
       "vertex 7 8 9\nvertex 1 1 1\n" + repeat("vertex 5 5 5\n", 298) + "endloop\n",
       "3 11 7 8 9 1 1 1 5 5 5\n"},
      {"keywords alone are other lines and close the group",
       "vertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3\nsolid\nvertex 1 1 1\nvertex 2 2 2\n"
       "vertex 3 3 3\nendsolid \t\nvertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3\nvertex\n",
       "3 11 1 1 1 2 2 2 3 3 3\n3 11 1 1 1 2 2 2 3 3 3\n3 11 1 1 1 2 2 2 3 3 3\n"},
      {"solid and end-solid lines discard a pending group",
       "vertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3\nendsolid a\n"
       "vertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3\nsolid b\nendloop\n",
       "\n0 solid b\n\n"},
      {"a group pending at the end is not written", "vertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3", ""},
      {"no final line feed", "vertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3\nendloop",
       "3 11 1 1 1 2 2 2 3 3 3\n"},
      {"CRLF line ends and indentation",
       "solid  Gear Wheel \r\n  facet normal 0 0 1\r\n    outer loop\r\n\tvertex 1 2 3\r\n"
       "      VERTEX\t4,5,6\r\n      vertex 7 8 9 10\r\n    endloop\r\n",
       "\n0 solid Gear Wheel\n\n3 11 1 2 3 4 5 6 7 8 9\n"},
      {"keyword case and separators", "SOLID   Gear Wheel\nsolid\tpart\nsolidpart\nEndSolid x\n",
       "\n0 solid Gear Wheel\n\n\n0 solid part\n\n"},
      {"a vertex line needs three numbers",
       "vertex 1 2\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 x\nvertex 9 9 9\nendloop\n"
       "vertex1 2 3\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n",
       "3 11 1 2 3 4 5 6 7 8 9\n"},
      {"a name is data, never a format", "solid 50%_part %s %n\n", "\n0 solid 50%_part %s %n\n\n"},
      {"colours change at solid lines and carry over",
       "solid barrel\n" + facet + "solid cube\n" + facet + "solid gear_3\n" + facet,
       "\n0 solid barrel\n\n3 6 0 0 0 1 0 0 0 1.5 0\n\n0 solid cube\n\n3 6 0 0 0 1 0 0 0 1.5 0\n"
       "\n0 solid gear_3\n\n3 3 0 0 0 1 0 0 0 1.5 0\n"},
      {"text after a CR or NUL on a line is ignored (a NUL past the first 84 bytes)",
       std::string(90, ' ') + "\nvertex 1 1 1\rjunk\nvertex 2 2 2\0 9\nvertex 3 3 3\nendloop\n"s,
       "3 11 1 1 1 2 2 2 3 3 3\n"},
      {"blank lines between facets close groups like any other line",
       "vertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3\n\nvertex 4 4 4\n\n", "3 11 1 1 1 2 2 2 3 3 3\n"},
  };
  for (const row& r : rows) EXPECT_EQ(convert_text(r.stl), r.ldraw) << r.why;
}

TEST(ConvertAscii, CoordinatesAreWrittenAsPercentG) {
  struct row {
    std::string_view in, out;
  };
  const row rows[] = {
      {"0.1234567", "0.123457"},
      {"1.0", "1"},
      {"-0", "-0"},
      {"-0.0E+00", "-0"},
      {"2.5e6", "2.5e+06"},
      {"-0.000012", "-1.2e-05"},
      {"1e400", "inf"},
      {"-1d400", "-inf"},
      {"4.9e-324", "4.94066e-324"},
      {"123456.5", "123456"},
      {"999999.5", "1e+06"},
      {"0.0001", "0.0001"},
      {"0.00009999995", "0.0001"},
      {"1.00000000E+01", "10"},
      {"+7", "7"},
  };
  for (const row& r : rows) {
    std::string stl = "vertex 0 0 0\nvertex 0 0 0\nvertex 0 0 ";
    stl.append(r.in).append("\nendloop\n");
    EXPECT_EQ(convert_text(stl), "3 11 0 0 0 0 0 0 0 0 " + std::string(r.out) + "\n") << r.in;
  }
}

// Vertex lines as exporters write them are written as text straight from their digits; any
// line must still convert as the general reading (classify_stl_line, then "%g" of each value)
// says, whichever way it goes.
TEST(ConvertAscii, VertexLinesWrittenFromTheirDigitsMatchTheGeneralReading) {
  const std::string_view lines[] = {
      "      vertex -3.375775e+02 -2.152428e+02 0.000000e+00",
      "vertex 1.234565e+00 1.234585E+00 -1.234575e-01",  // halfway: the doubles decide
      "vertex 12.5 -0.001 1000000",
      "vertex 1 2 3\r",
      "vertex 1 2 3\rjunk",
      "vertex 1 2 3\0junk"sv,
      "vertex 1 2 3 junk",
      "vertex 1 2 3 4",
      "vertex 1 2 3,",
      "\t VeRtEx\t1,2,,3\t ",
      "vertex ,1 2 3",
      "vertex 1d2 2 3",  // left to the general reading, which takes d
      "vertex 1 2 3d2",
      "vertex 1 2 1234567890123456",  // sixteen digits
      "vertex 1e-95 1e95 1e400",
      "vertex 1e 2 3",  // not numbers: not a vertex line
      "vertex 1 2 3e",
      "vertex 1 2 3x",
      "vertex 1-2 3 4",  // a number must end at a separator
      "vertex 1 2 3-4",
      "vertex 1 2 3.4.5",
      "vertex 1 2",
      "vertex 1 2\r3",
      "vertex 1 2\0 3"sv,
      "vertex 1\t\t2 3",
      "vertex 1 .",
      "vertex -0 +0 -0.0e0",
  };
  // Moved, the numbers are read into doubles by the same fast reader.
  const convert_options moved{.scale = 2.5, .z_up = true};
  for (std::string_view line : lines) {
    // A first line of blanks keeps a NUL out of the bytes that tell binary from ASCII.
    std::string stl = std::string(200, ' ') + "\nvertex 9 9 9\nvertex 8 8 8\n";
    stl.append(line).append("\nendloop\n");
    stl_line general = classify_stl_line(line);
    std::string expected, expected_moved;
    if (general.kind == stl_line_kind::vertex) {
      const auto [x, y, z] = general.xyz;
      expected = "3 11 9 9 9 8 8 8 " + printf_g(x) + " " + printf_g(y) + " " + printf_g(z) + "\n";
      expected_moved = "3 11 22.5 -22.5 22.5 20 -20 20 " + printf_g(x * 2.5) + " " +
                       printf_g(0.0 - z * 2.5) + " " + printf_g(y * 2.5) + "\n";
    }
    std::string shown(line);
    for (char& c : shown) c = c == '\0' ? '@' : c == '\r' ? '^' : c;
    EXPECT_EQ(convert_text(stl), expected) << shown;
    EXPECT_EQ(convert_text(stl, moved), expected_moved) << shown << ", scaled and turned";
  }
}

// A receiver that takes values, as the part builder does, and keeps every vertex.
struct vertex_recorder final : triangle_sink {
  std::vector<vertex> vertices;
  void solid_header(std::string_view) override {}
  void triangle(int, const vertex& a, const vertex& b, const vertex& c) override {
    vertices.insert(vertices.end(), {a, b, c});
  }
  void triangle(int, std::span<const float, 9>) override {}
  bool failed() const override { return false; }
  bool finish() override { return true; }
};

// A receiver that takes values is spared reading a vertex text it has just read: each vertex
// must still be what the general reading makes of its own line, however the texts before it
// resemble it (the same bytes but the last, the same first 56, longer or shorter, many more
// texts than are kept).
TEST(ConvertAscii, VerticesReadAgainAreTheValuesOfTheirOwnText) {
  std::vector<std::string> texts = {"1 2 3",
                                    "1.5 -2.25 3e-3",
                                    "1.5 -2.25 3e-4",
                                    "1.5 -2.25 3e-4 ",
                                    "1.5 -2.25 3e-4\r",
                                    "-3.375775e+02 -2.152428e+02 0.000000e+00",
                                    "-3.375775e+02 -2.152428e+02 0.000000e+01",
                                    "1.0000000000000e+00 2.00000000000000e+00 3.000000000000e+00",
                                    "1.0000000000000e+00 2.00000000000000e+00 3.000000000000e+01",
                                    "12345678 1 2",
                                    "12345679 1 2"};
  // Texts of one length that differ in their last bytes only, many sharing each slot.
  std::mt19937 random(3);
  for (int i = 0; i < 20000; ++i)
    texts.push_back("1.000000e+00 2.000000e+00 3." + std::to_string(100000 + random() % 900000) +
                    "e-01");
  std::vector<std::string> lines;
  for (int round = 0; round < 3; ++round)
    for (const std::string& text : texts) lines.push_back("  vertex " + text);
  std::string stl = "solid x\n";
  for (std::size_t i = 0; i + 3 <= lines.size(); i += 3)
    stl += "facet normal 0 0 0\nouter loop\n" + lines[i] + "\n" + lines[i + 1] + "\n" +
           lines[i + 2] + "\nendloop\nendfacet\n";
  chunked_source in(stl);
  vertex_recorder out;
  convert_stats stats;
  ASSERT_EQ(read_ascii(in, static_cast<triangle_sink&>(out), stats, {}), convert_status::ok);
  ASSERT_EQ(out.vertices.size(), lines.size() / 3 * 3);
  for (std::size_t i = 0; i < out.vertices.size(); ++i) {
    const stl_line general = classify_stl_line(lines[i]);
    ASSERT_EQ(general.kind, stl_line_kind::vertex) << lines[i];
    ASSERT_EQ(out.vertices[i], general.xyz) << lines[i];
  }
}

// What a pipe gives: reads of a few KiB, no size.
std::string convert_stream(std::string_view stl) {
  chunked_source in(stl, 4096);
  limited_sink out;
  convert_stats stats;
  EXPECT_EQ(convert_stl(in, std::nullopt, out, stats), convert_status::ok);
  return out.text;
}

TEST(ConvertAscii, LongLinesAreReadWhole) {
  // Lines longer than any read block must neither be split into extra lines nor cut.
  for (std::size_t length : {188u, 189u, 190u, 4000u, 3u << 20}) {
    std::string name(length, 'n');
    std::string padded_vertex = "vertex 1 2 " + std::string(length, '0') + "3";
    std::string stl = "vertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3\n" + std::string(length, ' ') +
                      "\nsolid " + name + "\n" + padded_vertex + "\n" + padded_vertex + "\n" +
                      padded_vertex + "\nendloop\n";
    std::string expected =
        "3 11 1 1 1 2 2 2 3 3 3\n\n0 solid " + name + "\n\n3 11 1 2 3 1 2 3 1 2 3\n";
    EXPECT_EQ(convert_text(stl), expected) << "line length " << length;
    EXPECT_EQ(convert_stream(stl), expected) << "line length " << length << ", from a pipe";
  }
}

// A long line is shortened to what can still matter while it is read; it must convert as the
// short line that means the same.
TEST(ConvertAscii, LongLinesConvertAsTheirShortEquivalents) {
  constexpr std::size_t long_run = 2u << 20;  // sixteen times the first read block
  struct row {
    const char* why;
    std::string head;
    char filler;  // long_run of these follow the head
    std::string tail;
    std::string equivalent;
    stl_line_kind kind;
  };
  const row rows[] = {
      {"one endless word", "", 'a', "", "a", stl_line_kind::other},
      {"NUL bytes", "", '\0', "", "\0"s, stl_line_kind::other},
      {"tabs", "", '\t', "", "\t", stl_line_kind::other},
      {"a keyword glued to a word", "vertex", 'x', " 4 4 4", "vertexx", stl_line_kind::other},
      {"blanks, then a vertex line", "", ' ', "vertex 4 4 4", "vertex 4 4 4",
       stl_line_kind::vertex},
      {"blanks, a CR, then a vertex line", "", ' ', "\rvertex 4 4 4", " \rvertex 4 4 4",
       stl_line_kind::other},
      {"a vertex line cut by a NUL", "vertex 4 4 4\0"s, 'x', "", "vertex 4 4 4",
       stl_line_kind::vertex},
      {"a vertex line cut by a CR", "\t vertex 4 4 4 \r", '5', "", "vertex 4 4 4",
       stl_line_kind::vertex},
      {"a vertex line cut before its third number", "vertex 4 4\r", ' ', "4", "vertex 4 4",
       stl_line_kind::other},
      {"a long number", "vertex 4 4 ", '0', "4", "vertex 4 4 4", stl_line_kind::vertex},
      {"long blanks between numbers", "vertex 4", ' ', "4 4", "vertex 4 4 4",
       stl_line_kind::vertex},
      {"a solid line cut by a NUL", "solid part_4\0"s, 'z', "", "solid part_4",
       stl_line_kind::solid},
      {"end-solid, blanks, a word", "endsolid", ' ', "x", "endsolid x", stl_line_kind::endsolid},
      {"end-solid, tabs, a word and more", "endsolid", '\t', "x y\0z"s, "endsolid x",
       stl_line_kind::endsolid},
      {"end-solid and blanks alone", "EndSolid", ' ', "", "endsolid", stl_line_kind::other},
      {"end-solid, blanks, then a CR", "endsolid", ' ', "\rx", "endsolid", stl_line_kind::other},
  };
  // The long line comes after three vertex lines (and a first line that keeps the file text),
  // so its kind shows: a vertex line adds to the group, an end-solid line drops it, any other
  // line writes it.
  const std::string before = std::string(90, '-') + "\nvertex 1 1 1\nvertex 2 2 2\nvertex 3 3 3\n";
  for (const row& r : rows) {
    ASSERT_EQ(classify_stl_line(r.equivalent).kind, r.kind) << r.why;
    std::string long_line = r.head + std::string(long_run, r.filler) + r.tail;
    for (std::string after : {"\nvertex 5 5 5\nvertex 6 6 6\nendloop\n", ""}) {
      std::string expected = convert_text(before + r.equivalent + after);
      std::string stl = before + long_line + after;
      EXPECT_EQ(convert_text(stl), expected) << r.why << (after.empty() ? ", last line" : "");
      EXPECT_EQ(convert_stream(stl), expected)
          << r.why << (after.empty() ? ", last line" : "") << ", from a pipe";
    }
  }
}

// The converter decides most lines by their raw first word and cleans only the candidates;
// that must decide exactly as cleaning every line first would.
TEST(ClassifyStlLine, DecidesByTheCleanedFirstWord) {
  struct row {
    std::string_view raw;
    stl_line_kind kind;
    std::string_view name = {};
    double xyz[3] = {};
  };
  const row rows[] = {
      {"      vertex -3.375775e+02 -2.152428e+02 0.000000e+00",
       stl_line_kind::vertex,
       {},
       {-337.5775, -215.2428, 0}},
      {"vertex 1 2 3\r", stl_line_kind::vertex, {}, {1, 2, 3}},
      {"\t VeRtEx\t1,2,3   ", stl_line_kind::vertex, {}, {1, 2, 3}},
      {"vertex 1 2 3 4", stl_line_kind::vertex, {}, {1, 2, 3}},
      {"vertex 1d2 -2.5D-1 .5", stl_line_kind::vertex, {}, {100, -0.25, 0.5}},
      {"vertex 1 2 3\0garbage"sv, stl_line_kind::vertex, {}, {1, 2, 3}},
      {"vertex 1 2", stl_line_kind::other},
      {"vertex 1 2\r3", stl_line_kind::other},  // cut at the CR: two numbers
      {"vertex 1 2\0 3"sv, stl_line_kind::other},
      {"vertex 1 2 x3", stl_line_kind::other},
      {"vertex", stl_line_kind::other},
      {"vertex   ", stl_line_kind::other},  // the keyword alone once trailing blanks go
      {"vertex\r 1 2 3", stl_line_kind::other},
      {"  \r  vertex 1 2 3", stl_line_kind::other},  // cut before the keyword
      {"vertexx 1 2 3", stl_line_kind::other},
      {"vortex 1 2 3", stl_line_kind::other},  // near misses: one letter differs
      {"vertez 1 2 3", stl_line_kind::other},
      {"sOlix cube", stl_line_kind::other},
      {"endsolit cube", stl_line_kind::other},
      {"vertex1 2 3", stl_line_kind::other},
      {"solid cube", stl_line_kind::solid, "cube"},
      {"SOLID   Gear Wheel  \r", stl_line_kind::solid, "Gear Wheel"},
      {"solid\tpart", stl_line_kind::solid, "part"},
      {"solid 50%_part\0rest"sv, stl_line_kind::solid, "50%_part"},
      {"solid", stl_line_kind::other},
      {"solid \r", stl_line_kind::other},
      {"solidpart", stl_line_kind::other},
      {"sOlId x", stl_line_kind::solid, "x"},
      {"endsolid cube", stl_line_kind::endsolid},
      {"  EndSolid\tcube", stl_line_kind::endsolid},
      {"endsolid", stl_line_kind::other},
      {"endsolid\r cube", stl_line_kind::other},
      {"endloop", stl_line_kind::other},
      {"endfacet", stl_line_kind::other},
      {"  facet normal 0 0 1", stl_line_kind::other},
      {"    outer loop", stl_line_kind::other},
      {"", stl_line_kind::other},
      {"\t \t", stl_line_kind::other},
  };
  for (const row& r : rows) {
    std::string shown;  // the line with CR and NUL made visible
    for (char c : r.raw) shown += c == '\r' ? "\\r" : c == '\0' ? "\\0" : std::string(1, c);
    stl_line line = classify_stl_line(r.raw);
    EXPECT_EQ(line.kind, r.kind) << '"' << shown << '"';
    if (r.kind == stl_line_kind::solid) {
      EXPECT_EQ(line.name, r.name) << '"' << shown << '"';
    }
    if (r.kind == stl_line_kind::vertex) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(line.xyz[i], r.xyz[i]) << '"' << shown << "\" " << i;
    }
  }
}

}  // namespace
