// Line classification of ASCII STL: the cheap test of a line's raw first word must decide
// exactly as cleaning the whole line first would.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "convert.hpp"

namespace {

using namespace std::string_view_literals;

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
      {"vertex1 2 3", stl_line_kind::other},
      {"solid cube", stl_line_kind::solid, "cube"},
      {"SOLID   Gear Wheel  \r", stl_line_kind::solid, "Gear Wheel"},
      {"solid\tpart", stl_line_kind::solid, "part"},
      {"solid 50%_part\0rest"sv, stl_line_kind::solid, "50%_part"},
      {"solid", stl_line_kind::other},
      {"solid \r", stl_line_kind::other},
      {"solidpart", stl_line_kind::other},
      {"[olid x", stl_line_kind::other},  // '[' | 0x20 is '{', not a letter: no false fold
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

TEST(ClassifyStlLine, ConversionWritesWhatTheClassesSay) {
  // A CRLF file with an upper-case keyword, a group of four vertices, a short group and a
  // group cut off by the end of its solid.
  std::string_view stl =
      "solid helix_3\r\n"
      "  facet normal 0 0 1\r\n    outer loop\r\n"
      "      VERTEX 0 0 0\r\n      vertex 1 0 0\r\n      vertex 0 1.5 0\r\n"
      "      vertex 9 9 9\r\n    endloop\r\n  endfacet\r\n"
      "  outer loop\r\n vertex 1 1 1\r\n vertex 2 2 2\r\n endloop\r\n"
      "  outer loop\r\n vertex 1 1 1\r\n vertex 2 2 2\r\n vertex 3 3 3\r\n"
      "endsolid helix_3\r\n"
      "solid Ring\r\n"
      "outer loop\r\nvertex 1234567 0.00001234567 -0\r\nvertex 1 2 3\r\nvertex 4 5 6\r\nendloop";
  EXPECT_EQ(convert_text(stl),
            "\n0 solid helix_3\n\n"
            "3 3 0 0 0 1 0 0 0 1.5 0\n"
            "\n0 solid Ring\n\n"
            "3 14 1.23457e+06 1.23457e-05 -0 1 2 3 4 5 6\n");
}

}  // namespace
