// Parts built from small meshes whose edges, creases and windings are known.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/compat.hpp"
#include "core/format_g.hpp"
#include "core/streams.hpp"
#include "facetor/convert.hpp"
#include "part/part_builder.hpp"

using namespace facetor;

namespace {

using point = std::array<double, 3>;
using facet = std::array<point, 3>;

struct solid {
  std::string name;  // no solid line when empty
  std::vector<facet> facets;
};

std::string number(double value) {
  char text[32];
  return {text, compat::to_chars(text, text + sizeof text, value).ptr};
}

std::string ascii_stl(const std::vector<solid>& solids) {
  std::string stl;
  for (const solid& s : solids) {
    if (!s.name.empty()) stl += "solid " + s.name + "\n";
    for (const facet& f : s.facets) {
      stl += "facet normal 0 0 0\nouter loop\n";
      for (const point& p : f)
        stl += "vertex " + number(p[0]) + " " + number(p[1]) + " " + number(p[2]) + "\n";
      stl += "endloop\nendfacet\n";
    }
    if (!s.name.empty()) stl += "endsolid " + s.name + "\n";
  }
  return stl;
}

struct string_sink final : byte_sink {
  std::string text;
  bool write(std::span<const char> bytes) override {
    text.append(bytes.data(), bytes.size());
    return true;
  }
};

struct built {
  std::string part;
  part_stats stats;
};

// Converts `stl` as --part does (colour 16 at the start), reading it in pieces of 7 bytes so
// that lines arrive cut anywhere.
built build(const std::string& stl, part_options options = {.name = "test.dat"}) {
  chunked_source in(stl, 7);
  convert_stats convert;
  string_sink out;
  built result;
  EXPECT_EQ(convert_part(in, stl.size(), out, convert, {.colour = 16}, options, result.stats),
            conversion_result::ok);
  result.part = out.text;
  return result;
}

// A box's faces as quads wound counter-clockwise seen from outside; `skip` leaves faces out
// by their index: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z.
std::vector<facet> box(point low, point high, std::set<int> skip = {}) {
  auto p = [&](int x, int y, int z) {
    return point{x ? high[0] : low[0], y ? high[1] : low[1], z ? high[2] : low[2]};
  };
  const std::array<std::array<point, 4>, 6> quads = {{
      {p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)},
      {p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)},
      {p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)},
      {p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0)},
      {p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0)},
      {p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)},
  }};
  std::vector<facet> facets;
  for (int face = 0; face < 6; ++face) {
    if (skip.contains(face)) continue;
    const auto& q = quads[face];
    facets.push_back({q[0], q[1], q[2]});
    facets.push_back({q[0], q[2], q[3]});
  }
  return facets;
}

std::vector<facet> unit_cube() { return box({0, 0, 0}, {1, 1, 1}); }

facet reversed(facet f) { return {f[0], f[2], f[1]}; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `part` whose type (first token) is `type`.
std::vector<std::string> lines_of_type(const std::string& part, char type) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(part))
    if (line.size() > 1 && line[0] == type && line[1] == ' ') found.push_back(line);
  return found;
}

TEST(PartBuilder, ClosedCubeIsCertifiedWithSixQuadsAndTwelveEdgeLines) {
  const std::string header =
      "0 test\n"
      "0 Name: test.dat\n"
      "0 Author:\n"
      "0 !LDRAW_ORG Unofficial_Part\n"
      "0 !LICENSE Licensed under CC BY 4.0 : see CAreadme.txt\n"
      "0 BFC CERTIFY CCW\n"
      "\n"
      "\n"
      "0 // cube\n"
      "\n";
  const std::string edges =
      "\n"
      "2 24 0 0 0 0 0 1\n"
      "2 24 0 0 1 0 1 1\n"
      "2 24 0 1 1 0 1 0\n"
      "2 24 0 1 0 0 0 0\n"
      "2 24 1 0 0 1 1 0\n"
      "2 24 1 1 0 1 1 1\n"
      "2 24 1 1 1 1 0 1\n"
      "2 24 1 0 1 1 0 0\n"
      "2 24 0 0 0 1 0 0\n"
      "2 24 1 0 1 0 0 1\n"
      "2 24 0 1 1 1 1 1\n"
      "2 24 1 1 0 0 1 0\n";
  // Each face's two triangles one quad, wound as they were, in the place of the first; the
  // diagonals get no line.
  built cube = build(ascii_stl({{"cube", unit_cube()}}));
  EXPECT_EQ(cube.part, header +
                           "4 16 0 0 0 0 0 1 0 1 1 0 1 0\n"
                           "4 16 1 0 0 1 1 0 1 1 1 1 0 1\n"
                           "4 16 0 0 0 1 0 0 1 0 1 0 0 1\n"
                           "4 16 0 1 0 0 1 1 1 1 1 1 1 0\n"
                           "4 16 0 0 0 0 1 0 1 1 0 1 0 0\n"
                           "4 16 0 0 1 1 0 1 1 1 1 0 1 1\n" +
                           edges);
  EXPECT_TRUE(cube.stats.certified);
  EXPECT_EQ(cube.stats.triangles, 0u);
  EXPECT_EQ(cube.stats.quads, 6u);
  EXPECT_EQ(cube.stats.edge_lines, 12u);
  EXPECT_EQ(cube.stats.conditional_lines, 0u);
  EXPECT_DOUBLE_EQ(cube.stats.volume, 1.0);

  // Without quads, the triangles as they came, and the same lines.
  built triangles = build(ascii_stl({{"cube", unit_cube()}}), {.name = "test.dat", .quads = false});
  EXPECT_EQ(triangles.part, header +
                                "3 16 0 0 0 0 0 1 0 1 1\n"
                                "3 16 0 0 0 0 1 1 0 1 0\n"
                                "3 16 1 0 0 1 1 0 1 1 1\n"
                                "3 16 1 0 0 1 1 1 1 0 1\n"
                                "3 16 0 0 0 1 0 0 1 0 1\n"
                                "3 16 0 0 0 1 0 1 0 0 1\n"
                                "3 16 0 1 0 0 1 1 1 1 1\n"
                                "3 16 0 1 0 1 1 1 1 1 0\n"
                                "3 16 0 0 0 0 1 0 1 1 0\n"
                                "3 16 0 0 0 1 1 0 1 0 0\n"
                                "3 16 0 0 1 1 0 1 1 1 1\n"
                                "3 16 0 0 1 1 1 1 0 1 1\n" +
                                edges);
  EXPECT_TRUE(triangles.stats.certified);
  EXPECT_EQ(triangles.stats.triangles, 12u);
  EXPECT_EQ(triangles.stats.quads, 0u);
}

TEST(PartBuilder, HeaderLinesInTheLibrarysOrder) {
  struct row {
    const char* why;
    std::string stl;
    part_options options;
    std::string header;  // up to and with the blank line that ends it
  };
  const std::string unnamed = ascii_stl({{"", unit_cube()}});
  const std::string license = "0 !LICENSE Licensed under CC BY 4.0 : see CAreadme.txt\n";
  const std::string long_name(70, 'x');
  const row rows[] = {
      {"every text given",
       unnamed,
       {.title = "Brick 1 x 2",
        .name = "b.dat",
        .author = "Ann Builder [ann]",
        .license = "Redistributable under CCAL version 2.0 : see CAreadme.txt",
        .category = "Brick"},
       "0 Brick 1 x 2\n0 Name: b.dat\n0 Author: Ann Builder [ann]\n"
       "0 !LDRAW_ORG Unofficial_Part\n"
       "0 !LICENSE Redistributable under CCAL version 2.0 : see CAreadme.txt\n"
       "0 BFC CERTIFY CCW\n0 !CATEGORY Brick\n\n"},
      {"no texts: the title is the name without its suffix, the Author line stays empty",
       unnamed,
       {.name = "brick.dat"},
       "0 brick\n0 Name: brick.dat\n0 Author:\n0 !LDRAW_ORG Unofficial_Part\n" + license +
           "0 BFC CERTIFY CCW\n\n"},
      {"a solid's name is no title",
       ascii_stl({{"OpenSCAD_Model", unit_cube()}}),
       {.name = "cube.dat", .license = ""},
       "0 cube\n0 Name: cube.dat\n0 Author:\n0 !LDRAW_ORG Unofficial_Part\n"
       "0 BFC CERTIFY CCW\n\n"},
      {"a long name's title is cut to 64 characters, at a character's start",
       unnamed,
       {.name = std::string(63, 'x') + "\xc3\xa9\xc3\xa9.dat"},
       "0 " + std::string(63, 'x') + "\xc3\xa9\n0 Name: " + std::string(63, 'x') +
           "\xc3\xa9\xc3\xa9.dat\n0 Author:\n0 !LDRAW_ORG Unofficial_Part\n" + license +
           "0 BFC CERTIFY CCW\n\n"},
      {"line ends in the texts become blanks",
       unnamed,
       {.title = "two\nlines",
        .name = "a\rb.dat",
        .author = "me\n0 BFC CERTIFY",
        .license = "x\r\n0 BFC",
        .category = "Brick\x7f"},
       "0 two lines\n0 Name: a b.dat\n0 Author: me 0 BFC CERTIFY\n"
       "0 !LDRAW_ORG Unofficial_Part\n0 !LICENSE x  0 BFC\n0 BFC CERTIFY CCW\n"
       "0 !CATEGORY Brick \n\n"},
  };
  for (const row& r : rows) {
    built part = build(r.stl, r.options);
    EXPECT_EQ(part.part.substr(0, part.part.find("\n\n") + 2), r.header) << r.why;
  }
}

TEST(PartBuilder, OneColourUnlessTheSolidsColoursAreKept) {
  // Two triangles in solids whose names choose red and yellow; the solids' names stay as
  // comments either way, and the open borders get edge lines.
  facet a = {point{0, 0, 0}, point{1, 0, 0}, point{0, 1, 0}};
  facet b = {point{0, 0, 2}, point{1, 0, 2}, point{0, 1, 2}};
  const std::string stl = ascii_stl({{"top_4", {a}}, {"bottom_14", {b}}});
  auto body = [](const std::string& colour_a, const std::string& colour_b) {
    return "\n0 // top_4\n\n3 " + colour_a + " 0 0 0 1 0 0 0 1 0\n\n0 // bottom_14\n\n3 " +
           colour_b +
           " 0 0 2 1 0 2 0 1 2\n\n"
           "2 24 0 0 0 1 0 0\n2 24 1 0 0 0 1 0\n2 24 0 1 0 0 0 0\n"
           "2 24 0 0 2 1 0 2\n2 24 1 0 2 0 1 2\n2 24 0 1 2 0 0 2\n";
  };
  struct row {
    part_options options;
    std::string body;
  };
  const row rows[] = {
      {{.name = "t.dat"}, body("16", "16")},
      {{.name = "t.dat", .colour = 7}, body("7", "7")},
      {{.name = "t.dat", .solid_colours = true}, body("4", "14")},
  };
  for (const row& r : rows) {
    built part = build(stl, r.options);
    const std::size_t end = part.part.find("\n\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(part.part.substr(end + 2), r.body) << r.options.colour << r.options.solid_colours;
  }
}

TEST(PartBuilder, ClosedPiecesAreWoundConsistentlyOutsideOut) {
  std::vector<facet> two_wrong = unit_cube();
  two_wrong[3] = reversed(two_wrong[3]);
  two_wrong[6] = reversed(two_wrong[6]);
  std::vector<facet> inside_out;
  for (const facet& f : unit_cube()) inside_out.push_back(reversed(f));
  std::vector<facet> inside_out_but_one = inside_out;
  inside_out_but_one[5] = reversed(inside_out_but_one[5]);
  // A part of two bodies apart, the second inside out: turned on its own, as the whole mesh's
  // volume (positive) would not show it.
  std::vector<facet> two_bodies = box({0, 0, 0}, {2, 2, 2});
  for (const facet& f : unit_cube()) two_bodies.push_back(reversed(f));
  const built cube = build(ascii_stl({{"cube", unit_cube()}}));
  struct row {
    const char* why;
    std::vector<facet> facets;
    std::uint64_t rewound, turned;
    double volume;
  };
  const row rows[] = {
      {"inside out", inside_out, 0, 1, 1},
      {"two triangles wound against their neighbours", two_wrong, 2, 0, 1},
      {"inside out, one triangle wound outside out", inside_out_but_one, 1, 1, 1},
      {"two bodies, one inside out", two_bodies, 0, 1, 9},
  };
  for (const row& r : rows) {
    built part = build(ascii_stl({{"cube", r.facets}}));
    EXPECT_TRUE(part.stats.certified) << r.why;
    EXPECT_EQ(part.stats.rewound, r.rewound) << r.why;
    EXPECT_EQ(part.stats.turned_inside_out, r.turned) << r.why;
    EXPECT_EQ(part.stats.inconsistent_edges, 0u) << r.why;
    EXPECT_DOUBLE_EQ(part.stats.volume, r.volume) << r.why;
    EXPECT_EQ(part.stats.edge_lines, r.volume == 1 ? 12u : 24u) << r.why;
    // Every triangle turned is the cube's own, as written in the plain cube's part.
    if (r.volume == 1) {
      EXPECT_EQ(lines_of_type(part.part, '3'), lines_of_type(cube.part, '3')) << r.why;
    }
  }
  // The inside-out cube in full: the certified cube, every winding reversed.
  EXPECT_EQ(build(ascii_stl({{"cube", inside_out}})).part, cube.part);
}

TEST(PartBuilder, OpenMeshesAreNotRepairedNorCertified) {
  std::vector<facet> open_flipped = box({0, 0, 0}, {1, 1, 1}, {5});
  open_flipped[3] = reversed(open_flipped[3]);
  std::vector<facet> open_inside_out;
  for (const facet& f : box({0, 0, 0}, {1, 1, 1}, {5})) open_inside_out.push_back(reversed(f));
  struct row {
    const char* why;
    std::vector<facet> facets;
    std::uint64_t open, inconsistent;
  };
  const row rows[] = {
      // The four rim edges of the missing top are borders: lines, as the cube's edges are.
      {"open box", box({0, 0, 0}, {1, 1, 1}, {5}), 4, 0},
      // The flipped triangle's two edges inside run the same way as its neighbours'; its
      // third is on the rim.
      {"open box, one triangle flipped", open_flipped, 4, 2},
      {"open box, inside out", open_inside_out, 4, 0},
  };
  for (const row& r : rows) {
    built part = build(ascii_stl({{"box", r.facets}}), {.name = "test.dat", .quads = false});
    EXPECT_NE(part.part.find("\n0 BFC NOCERTIFY\n\n"), std::string::npos) << r.why;
    EXPECT_FALSE(part.stats.certified) << r.why;
    EXPECT_EQ(part.stats.open_edges, r.open) << r.why;
    EXPECT_EQ(part.stats.inconsistent_edges, r.inconsistent) << r.why;
    EXPECT_EQ(part.stats.crowded_edges, 0u) << r.why;
    EXPECT_EQ(part.stats.rewound + part.stats.turned_inside_out, 0u) << r.why;
    EXPECT_EQ(part.stats.edge_lines, 12u) << r.why;
    // Written as read, windings and all.
    std::vector<std::string> written = lines_of_type(part.part, '3');
    ASSERT_EQ(written.size(), r.facets.size()) << r.why;
    for (std::size_t t = 0; t < written.size(); ++t) {
      std::string expected = "3 16";
      for (const point& p : r.facets[t])
        expected += " " + number(p[0]) + " " + number(p[1]) + " " + number(p[2]);
      EXPECT_EQ(written[t], expected) << r.why;
    }
  }
}

// A 2 x 2 x 2 box whose top is cut at (1 0 2), the middle of its front edge, while its front
// is not: the front's triangle along that edge is split there.
std::vector<facet> t_junction_box() {
  const point a{0, 0, 2}, m{1, 0, 2}, b{2, 0, 2}, c{2, 2, 2}, d{0, 2, 2};
  std::vector<facet> facets = box({0, 0, 0}, {2, 2, 2}, {5});
  facets.push_back({a, m, d});
  facets.push_back({m, c, d});
  facets.push_back({m, b, c});
  return facets;
}

TEST(PartBuilder, TJunctionsAreSplitSoThatTheSurfaceCloses) {
  built part = build(ascii_stl({{"box", t_junction_box()}}), {.name = "test.dat", .quads = false});
  // The front's upper triangle becomes (0 0 0) (2 0 2) (1 0 2), in its place, and (0 0 0)
  // (1 0 2) (0 0 2) at the end; the front's top edge gets two edge lines, the split none.
  EXPECT_EQ(part.part.substr(part.part.find("0 // box")),
            "0 // box\n\n"
            "3 16 0 0 0 0 0 2 0 2 2\n"
            "3 16 0 0 0 0 2 2 0 2 0\n"
            "3 16 2 0 0 2 2 0 2 2 2\n"
            "3 16 2 0 0 2 2 2 2 0 2\n"
            "3 16 0 0 0 2 0 0 2 0 2\n"
            "3 16 0 0 0 2 0 2 1 0 2\n"
            "3 16 0 2 0 0 2 2 2 2 2\n"
            "3 16 0 2 0 2 2 2 2 2 0\n"
            "3 16 0 0 0 0 2 0 2 2 0\n"
            "3 16 0 0 0 2 2 0 2 0 0\n"
            "3 16 0 0 2 1 0 2 0 2 2\n"
            "3 16 1 0 2 2 2 2 0 2 2\n"
            "3 16 1 0 2 2 0 2 2 2 2\n"
            "3 16 0 0 0 1 0 2 0 0 2\n"
            "\n"
            "2 24 0 0 0 0 0 2\n"
            "2 24 0 0 2 0 2 2\n"
            "2 24 0 2 2 0 2 0\n"
            "2 24 0 2 0 0 0 0\n"
            "2 24 2 0 0 2 2 0\n"
            "2 24 2 2 0 2 2 2\n"
            "2 24 2 2 2 2 0 2\n"
            "2 24 2 0 2 2 0 0\n"
            "2 24 0 0 0 2 0 0\n"
            "2 24 2 0 2 1 0 2\n"
            "2 24 0 2 2 2 2 2\n"
            "2 24 2 2 0 0 2 0\n"
            "2 24 0 0 2 1 0 2\n");
  EXPECT_TRUE(part.stats.certified);
  EXPECT_EQ(part.stats.split_t_junctions, 1u);
  EXPECT_EQ(part.stats.open_edges, 0u);
  EXPECT_EQ(part.stats.triangles, 14u);
  EXPECT_DOUBLE_EQ(part.stats.volume, 8);
}

TEST(PartBuilder, TJunctionsWithinTheRoundingOnly) {
  // The box's top cut at `cuts` on its front edge, the front not.
  auto top_cut_at = [](std::vector<point> cuts) {
    const point b{2, 0, 2}, c{2, 2, 2}, d{0, 2, 2};
    std::vector<facet> facets = box({0, 0, 0}, {2, 2, 2}, {5});
    point from{0, 0, 2};
    for (const point& m : cuts) {
      facets.push_back({from, m, d});
      from = m;
    }
    facets.push_back({from, c, d});
    facets.push_back({from, b, c});
    return facets;
  };
  // A vertex off the edge by less than the rounding to `decimals` places is on it once rounded.
  struct row {
    const char* why;
    std::vector<point> cuts;
    int decimals;
    std::uint64_t split, open;
  };
  const row rows[] = {
      {"two vertices on one edge", {{0.5, 0, 2}, {1.5, 0, 2}}, 3, 2, 0},
      {"a vertex off the edge by less than the rounding", {{1, 0.0004, 2}}, 3, 1, 0},
      {"the same off by less than two decimals' rounding", {{1, 0.004, 2}}, 2, 1, 0},
      // Its two open edges and the front's stay open.
      {"a vertex off the edge by more than the rounding", {{1, 0.0006, 2}}, 3, 0, 3},
      {"the same off by more than three decimals' rounding", {{1, 0.004, 2}}, 3, 0, 3},
  };
  for (const row& r : rows) {
    built part = build(ascii_stl({{"box", top_cut_at(r.cuts)}}),
                       {.name = "t.dat", .decimals = r.decimals, .quads = false});
    EXPECT_EQ(part.stats.split_t_junctions, r.split) << r.why;
    EXPECT_EQ(part.stats.open_edges, r.open) << r.why;
    EXPECT_EQ(part.stats.certified, r.open == 0) << r.why;
    EXPECT_EQ(part.stats.triangles, 10 + r.cuts.size() + 2 + r.split) << r.why;
  }
}

TEST(PartBuilder, SliversAreCollapsed) {
  // A 10 x 10 x 10 box whose top is cut through a vertex just inside its corner (0 0 10): two
  // of the top's triangles are slivers, and the vertex moves into the corner.
  const point a{0, 0, 10}, e{0.001, 0.001, 10}, b{10, 0, 10}, c{10, 10, 10}, d{0, 10, 10};
  std::vector<facet> facets = box({0, 0, 0}, {10, 10, 10}, {5});
  facets.push_back({a, b, e});
  facets.push_back({e, b, c});
  facets.push_back({e, c, d});
  facets.push_back({a, e, d});
  built part = build(ascii_stl({{"box", facets}}), {.name = "test.dat", .quads = false});
  // The edge from the corner to the vertex goes with its two triangles; the other two take
  // the corner in the vertex's place: the top is two triangles, as a box's.
  EXPECT_EQ(part.part.substr(part.part.find("0 // box")),
            "0 // box\n\n"
            "3 16 0 0 0 0 0 10 0 10 10\n"
            "3 16 0 0 0 0 10 10 0 10 0\n"
            "3 16 10 0 0 10 10 0 10 10 10\n"
            "3 16 10 0 0 10 10 10 10 0 10\n"
            "3 16 0 0 0 10 0 0 10 0 10\n"
            "3 16 0 0 0 10 0 10 0 0 10\n"
            "3 16 0 10 0 0 10 10 10 10 10\n"
            "3 16 0 10 0 10 10 10 10 10 0\n"
            "3 16 0 0 0 0 10 0 10 10 0\n"
            "3 16 0 0 0 10 10 0 10 0 0\n"
            "3 16 0 0 10 10 0 10 10 10 10\n"
            "3 16 0 0 10 10 10 10 0 10 10\n"
            "\n"
            "2 24 0 0 0 0 0 10\n"
            "2 24 0 0 10 0 10 10\n"
            "2 24 0 10 10 0 10 0\n"
            "2 24 0 10 0 0 0 0\n"
            "2 24 10 0 0 10 10 0\n"
            "2 24 10 10 0 10 10 10\n"
            "2 24 10 10 10 10 0 10\n"
            "2 24 10 0 10 10 0 0\n"
            "2 24 0 0 0 10 0 0\n"
            "2 24 10 0 10 0 0 10\n"
            "2 24 0 10 10 10 10 10\n"
            "2 24 10 10 0 0 10 0\n");
  EXPECT_TRUE(part.stats.certified);
  EXPECT_EQ(part.stats.collapsed_slivers, 1u);
  EXPECT_EQ(part.stats.slivers_left, 0u);
  EXPECT_EQ(part.stats.triangles, 12u);
  EXPECT_DOUBLE_EQ(part.stats.volume, 1000);
}

TEST(PartBuilder, SliversThatCannotBeCollapsedAreCounted) {
  // On an open border no collapse keeps the surface closed: the sliver stays, counted.
  const facet sliver = {point{0, 0, 0}, point{10, 0, 0}, point{5, 0.001, 0}};
  built alone = build(ascii_stl({{"sliver", {sliver}}}));
  EXPECT_EQ(alone.stats.slivers_left, 1u);
  EXPECT_EQ(alone.stats.collapsed_slivers, 0u);
  EXPECT_EQ(alone.stats.triangles, 1u);
}

TEST(PartBuilder, OpenBoxBordersGetEdgeLines) {
  built part = build(ascii_stl({{"tray", box({0, 0, 0}, {1, 1, 1}, {5})}}));
  for (const char* rim :
       {"2 24 0 0 1 1 0 1\n", "2 24 1 0 1 1 1 1\n", "2 24 1 1 1 0 1 1\n", "2 24 0 1 1 0 0 1\n"}) {
    // Each rim edge once, in one direction or the other.
    std::string line = rim;
    std::string a = line.substr(5, 5), b = line.substr(11, 5);
    bool forward = part.part.find("2 24 " + a + " " + b + "\n") != std::string::npos;
    bool backward = part.part.find("2 24 " + b + " " + a + "\n") != std::string::npos;
    EXPECT_TRUE(forward != backward) << rim;
  }
}

TEST(PartBuilder, DegenerateAndDuplicateTrianglesAreDropped) {
  std::vector<facet> facets = unit_cube();
  const facet first = facets[0];
  facets.push_back({point{0, 0, 0}, point{0.5, 0, 0}, point{1, 0, 0}});           // three on a line
  facets.push_back({point{0, 0, 0}, point{0, 0, 0}, point{0, 1, 0}});             // two equal
  facets.push_back({first[1], first[2], first[0]});                               // turned round
  facets.push_back(reversed(first));                                              // mirrored
  facets.push_back({point{1e-300, 0, 0}, point{-1e-300, 0, 0}, point{0, 1, 0}});  // "1e-300"
  built cleaned = build(ascii_stl({{"cube", facets}}));
  EXPECT_EQ(cleaned.stats.degenerate, 3u);
  EXPECT_EQ(cleaned.stats.duplicate, 2u);
  EXPECT_EQ(cleaned.part, build(ascii_stl({{"cube", unit_cube()}})).part);
}

// A triangle and its mirror alone share each edge with each other and no third triangle: no
// edge is crowded, and only the links of the three edges tell that one repeats the other.
TEST(PartBuilder, ATriangleRepeatedWithNoOtherIsDroppedToo) {
  const facet one{point{0, 0, 0}, point{1, 0, 0}, point{0, 1, 0}};
  for (const facet& again : {one, reversed(one), facet{one[2], one[0], one[1]}}) {
    built pillow = build(ascii_stl({{"", {one, again}}}));
    EXPECT_EQ(pillow.stats.duplicate, 1u);
    EXPECT_EQ(pillow.part, build(ascii_stl({{"", {one}}})).part);
  }
}

TEST(PartBuilder, CylinderSidesGetConditionalLinesRimsEdgeLines) {
  constexpr int sides = 16;
  auto rim = [](int i, double z) {
    double angle = 2 * std::numbers::pi * (i % sides) / sides;
    return point{10 * std::cos(angle), 10 * std::sin(angle), z};
  };
  std::vector<facet> facets;
  for (int i = 0; i < sides; ++i) {
    facets.push_back({rim(i, 0), rim(i + 1, 0), rim(i + 1, 8)});
    facets.push_back({rim(i, 0), rim(i + 1, 8), rim(i, 8)});
  }
  for (int i = 1; i + 1 < sides; ++i) {
    facets.push_back({rim(0, 0), rim(i + 1, 0), rim(i, 0)});
    facets.push_back({rim(0, 8), rim(i, 8), rim(i + 1, 8)});
  }
  built part = build(ascii_stl({{"cylinder", facets}}));
  EXPECT_TRUE(part.stats.certified);
  // Each side a quad, and each cap's fan seven quads of neighbours.
  EXPECT_EQ(part.stats.triangles, 0u);
  EXPECT_EQ(part.stats.quads, 30u);

  auto ends = [](const std::string& line) {
    std::istringstream in(line.substr(5));
    std::array<double, 6> xyz;
    for (double& v : xyz) in >> v;
    return xyz;
  };
  auto radius = [](double x, double y) { return std::hypot(x, y); };
  // Conditional lines: the 16 seams up the side, from rim to rim at one angle.
  std::vector<std::string> conditional = lines_of_type(part.part, '5');
  EXPECT_EQ(conditional.size(), 16u);
  for (const std::string& line : conditional) {
    auto e = ends(line);
    EXPECT_NEAR(e[0], e[3], 1e-4) << line;
    EXPECT_NEAR(e[1], e[4], 1e-4) << line;
    EXPECT_EQ(std::abs(e[2] - e[5]), 8.0) << line;
  }
  // Edge lines: the 16 sides of each rim, none across a cap.
  std::vector<std::string> edges = lines_of_type(part.part, '2');
  EXPECT_EQ(edges.size(), 32u);
  for (const std::string& line : edges) {
    auto e = ends(line);
    EXPECT_EQ(e[2], e[5]) << line;
    // The rim's points rounded to three decimals.
    EXPECT_NEAR(radius(e[0], e[1]), 10, 1e-3) << line;
    EXPECT_NEAR(radius(e[3], e[4]), 10, 1e-3) << line;
    EXPECT_NEAR(std::hypot(e[0] - e[3], e[1] - e[4]), 20 * std::sin(std::numbers::pi / 16), 2e-3)
        << line;
  }

  // Creases of 22.5 degrees are edges once the limit is below them, and nothing is
  // conditional; above 0.1 degree every crease counts.
  part_options sharp{.name = "c.dat", .edge_angle = 20};
  built sharper = build(ascii_stl({{"cylinder", facets}}), sharp);
  EXPECT_EQ(sharper.stats.edge_lines, 48u);
  EXPECT_EQ(sharper.stats.conditional_lines, 0u);
  part_options smooth{.name = "c.dat", .edge_angle = 180};
  built smoother = build(ascii_stl({{"cylinder", facets}}), smooth);
  EXPECT_EQ(smoother.stats.edge_lines, 0u);
  EXPECT_EQ(smoother.stats.conditional_lines, 48u);
}

TEST(PartBuilder, ColoursMeetingOnAFlatFaceGetAnEdgeLine) {
  // A 2 x 1 x 1 box in two solids of different colours, split at x = 1: the four edges of
  // the split lie flat in their faces, yet the colours change there. The box's long edges
  // are two edges each, so it has 16 edges besides.
  std::vector<facet> left = box({0, 0, 0}, {1, 1, 1}, {1});
  std::vector<facet> right = box({1, 0, 0}, {2, 1, 1}, {0});
  built two = build(ascii_stl({{"left_4", left}, {"right_1", right}}),
                    {.name = "t.dat", .solid_colours = true});
  EXPECT_TRUE(two.stats.certified);
  EXPECT_NE(two.part.find("\n0 // left_4\n\n4 4 "), std::string::npos);
  EXPECT_NE(two.part.find("\n0 // right_1\n\n4 1 "), std::string::npos);
  std::vector<std::string> edges = lines_of_type(two.part, '2');
  EXPECT_EQ(edges.size(), 16u + 4u);
  std::set<std::string> split;
  for (const std::string& line : edges) {
    std::istringstream in(line.substr(5));
    double x1, y1, z1, x2, y2, z2;
    in >> x1 >> y1 >> z1 >> x2 >> y2 >> z2;
    if (x1 == 1 && x2 == 1) split.insert(line);
  }
  EXPECT_EQ(split.size(), 4u);

  // One colour, from the names or for all: the split is flat and gets no line.
  built one = build(ascii_stl({{"left", left}, {"right", right}}),
                    {.name = "t.dat", .solid_colours = true});
  EXPECT_TRUE(one.stats.certified);
  EXPECT_EQ(one.stats.edge_lines, 16u);
  one = build(ascii_stl({{"left_4", left}, {"right_1", right}}));
  EXPECT_TRUE(one.stats.certified);
  EXPECT_EQ(one.stats.edge_lines, 16u);
}

// The body of a part: its lines after the header's blank line.
std::string body_of(const std::string& part) { return part.substr(part.find("\n\n") + 2); }

TEST(PartBuilder, PairsOfTrianglesThatFormAFlatConvexQuadAreOneQuad) {
  // Two triangles on the diagonal from (3 2 0) to (0 0 0), each wound counter-clockwise seen
  // from +z: one quad, its fourth vertex put in after the shared edge's start so that it
  // keeps the winding, in the place of the first; the diagonal gets no line, the four open
  // sides edge lines.
  const std::vector<facet> pair = {{point{3, 2, 0}, point{0, 0, 0}, point{4, 0, 0}},
                                   {point{0, 0, 0}, point{3, 2, 0}, point{0.5, 1.5, 0}}};
  built quad = build(ascii_stl({{"", pair}}));
  EXPECT_EQ(body_of(quad.part),
            "4 16 3 2 0 0.5 1.5 0 0 0 0 4 0 0\n"
            "\n"
            "2 24 0 0 0 4 0 0\n"
            "2 24 4 0 0 3 2 0\n"
            "2 24 3 2 0 0.5 1.5 0\n"
            "2 24 0.5 1.5 0 0 0 0\n");
  EXPECT_EQ(quad.stats.quads, 1u);
  EXPECT_EQ(quad.stats.triangles, 0u);
  EXPECT_EQ(quad.stats.edge_lines, 4u);

  // Pairs that must stay triangles, as the library takes no quad that is bent more than 0.1
  // degree, turns a corner inwards or has a corner angle outside 0.025 to 179.9 degrees.
  struct row {
    const char* why;
    std::vector<facet> facets;
    std::uint64_t quads, conditional_lines;
  };
  const row rows[] = {
      // Bent by 0.04 degree across the diagonal: flat enough, and the diagonal gets no line.
      {"nearly flat",
       {{point{0, 0, 0}, point{4, 0, 0}, point{4, 4, 0}},
        {point{0, 0, 0}, point{4, 4, 0}, point{0, 4, 0.002}}},
       1,
       0},
      // Bent by 0.5 degree: a conditional line on the diagonal.
      {"bent",
       {{point{0, 0, 0}, point{4, 0, 0}, point{4, 4, 0}},
        {point{0, 0, 0}, point{4, 4, 0}, point{0, 4, 0.025}}},
       0,
       1},
      // A dart: its corner at (1 1 0) turns inwards.
      {"dart",
       {{point{0, 0, 0}, point{4, 0, 0}, point{1, 1, 0}},
        {point{0, 0, 0}, point{1, 1, 0}, point{0, 4, 0}}},
       0,
       0},
      // A kite with corners of 0.023 degree at (0 0 0) and (200 0 0).
      {"needle",
       {{point{0, 0, 0}, point{100, -0.02, 0}, point{200, 0, 0}},
        {point{0, 0, 0}, point{200, 0, 0}, point{100, 0.02, 0}}},
       0,
       0},
      // A corner of 179.954 degrees at (50 -0.02 0).
      {"nearly straight",
       {{point{50, -0.02, 0}, point{50, 10, 0}, point{0, 0, 0}},
        {point{50, -0.02, 0}, point{100, 0, 0}, point{50, 10, 0}}},
       0,
       0},
      // Wound against each other: no quad has one winding for both.
      {"wound against",
       {{point{0, 0, 0}, point{4, 0, 0}, point{4, 4, 0}},
        {point{0, 0, 0}, point{0, 4, 0}, point{4, 4, 0}}},
       0,
       0},
  };
  for (const row& r : rows) {
    built part = build(ascii_stl({{"", r.facets}}));
    EXPECT_EQ(part.stats.quads, r.quads) << r.why;
    EXPECT_EQ(part.stats.triangles, 2 - 2 * r.quads) << r.why;
    EXPECT_EQ(part.stats.conditional_lines, r.conditional_lines) << r.why;
    EXPECT_EQ(part.stats.edge_lines, 4u) << r.why;
    // Kept, the triangles are written as they came.
    if (r.quads == 0) {
      const built triangles = build(ascii_stl({{"", r.facets}}), {.name = "t.dat", .quads = false});
      EXPECT_EQ(lines_of_type(part.part, '3'), lines_of_type(triangles.part, '3')) << r.why;
    }
  }
  // The bent pair exactly: its triangles, the open sides, and the diagonal's conditional line
  // with the two far vertices.
  EXPECT_EQ(body_of(build(ascii_stl({{"", rows[1].facets}})).part),
            "3 16 0 0 0 4 0 0 4 4 0\n"
            "3 16 0 0 0 4 4 0 0 4 0.025\n"
            "\n"
            "2 24 0 0 0 4 0 0\n"
            "2 24 4 0 0 4 4 0\n"
            "5 24 4 4 0 0 0 0 4 0 0 0 4 0.025\n"
            "2 24 4 4 0 0 4 0.025\n"
            "2 24 0 4 0.025 0 0 0\n");
}

TEST(PartBuilder, QuadsPairInTriangleOrder) {
  // A strip of three flat squares' worth of triangles, each pair able to join its
  // neighbours on both sides: every triangle joins the first free one that qualifies, so
  // the first two join, then the next two, whatever the hash tables' seed.
  std::vector<facet> strip;
  for (int i = 0; i < 3; ++i) {
    const double x = i;
    strip.push_back({point{x, 0, 0}, point{x + 1, 0, 0}, point{x + 1, 1, 0}});
    strip.push_back({point{x, 0, 0}, point{x + 1, 1, 0}, point{x, 1, 0}});
  }
  built part = build(ascii_stl({{"", strip}}));
  EXPECT_EQ(
      lines_of_type(part.part, '4'),
      (std::vector<std::string>{"4 16 0 0 0 1 0 0 1 1 0 0 1 0", "4 16 1 0 0 2 0 0 2 1 0 1 1 0",
                                "4 16 2 0 0 3 0 0 3 1 0 2 1 0"}));
  // The squares' shared sides are flat: no line.
  EXPECT_EQ(part.stats.edge_lines, 8u);
}

TEST(PartBuilder, TwelveSidedPrismsAtThreeDecimalsGetOneKindOfLineOnTheirSides) {
  // Rounded to three decimals, some creases of a 12-gon come out at up to 30.05 degrees:
  // within what that rounding can turn them, they count as at the 30 degrees, and every
  // side gets a conditional line; the rims get edge lines. A limit well below the creases
  // still makes them all edges.
  struct row {
    double radius, turn, edge_angle;
    std::uint64_t edge_lines, conditional_lines;
  };
  const row rows[] = {
      {6, 7.5, 30, 24, 12},   // 4 sides at 30.015 degrees
      {4, 15, 30, 24, 12},    // 8 sides at 30.019
      {2, 7.5, 30, 24, 12},   // 4 sides at 30.053
      {6, 7.5, 29.9, 36, 0},  // 29.997 to 30.015, against 29.9 and its 0.06 of rounding
  };
  for (const row& r : rows) {
    auto rim = [&r](int i, double z) {
      const double angle = (30.0 * (i % 12) + r.turn) * std::numbers::pi / 180;
      auto rounded = [](double v) { return std::round(v * 1000) / 1000 + 0.0; };
      return point{rounded(r.radius * std::cos(angle)), rounded(r.radius * std::sin(angle)), z};
    };
    std::vector<facet> prism;
    for (int i = 0; i < 12; ++i) {
      prism.push_back({rim(i, 0), rim(i + 1, 0), rim(i + 1, 8)});
      prism.push_back({rim(i, 0), rim(i + 1, 8), rim(i, 8)});
    }
    for (int i = 1; i + 1 < 12; ++i) {
      prism.push_back({rim(0, 0), rim(i + 1, 0), rim(i, 0)});
      prism.push_back({rim(0, 8), rim(i, 8), rim(i + 1, 8)});
    }
    built part =
        build(ascii_stl({{"prism", prism}}), {.name = "p.dat", .edge_angle = r.edge_angle});
    EXPECT_TRUE(part.stats.certified) << r.radius;
    EXPECT_EQ(part.stats.edge_lines, r.edge_lines) << r.radius << " at " << r.edge_angle;
    EXPECT_EQ(part.stats.conditional_lines, r.conditional_lines)
        << r.radius << " at " << r.edge_angle;
    // The conditional lines run up the sides, from z 0 to z 8.
    for (const std::string& line : lines_of_type(part.part, '5')) {
      std::istringstream in(line.substr(5));
      std::array<double, 6> ends;
      for (double& v : ends) in >> v;
      EXPECT_EQ(std::abs(ends[2] - ends[5]), 8.0) << line;
    }
  }
}

TEST(PartBuilder, TouchingSolidsShareAnEdgeOfFourTriangles) {
  // Two cubes meeting along one edge: it belongs to four triangles, an edge line, and the
  // surface is not a closed manifold any more.
  built part = build(ascii_stl({{"a_4", unit_cube()}, {"b_4", box({1, 1, 0}, {2, 2, 1})}}));
  EXPECT_FALSE(part.stats.certified);
  EXPECT_EQ(part.stats.crowded_edges, 1u);
  EXPECT_EQ(part.stats.edge_lines, 23u);
}

TEST(PartBuilder, CreaseKindsAtEveryEdgeAngle) {
  // Two triangles folded along x = 0 by `crease` degrees: their shared side gets no line
  // within 0.1 degree of flat whatever the edge angle, else an edge line above the angle and a
  // conditional line below it. The four borders are edge lines.
  struct row {
    double crease, edge_angle;
    std::uint64_t edge_lines, conditional_lines;
  };
  const row rows[] = {
      {0.05, 0, 4, 0}, {0.05, 0.02, 4, 0}, {0.05, 30, 4, 0}, {0.2, 0, 5, 0},
      {0.2, 30, 4, 1}, {40, 30, 5, 0},     {20, 30, 4, 1},   {20, 180, 4, 1},
  };
  for (const row& r : rows) {
    const double a = r.crease * std::numbers::pi / 180;
    // Large enough that rounding to three decimals moves no crease by more than 0.001 degree.
    const std::vector<facet> fold = {
        {point{0, 0, 0}, point{0, 100, 0}, point{-100, 50, 0}},
        {point{0, 100, 0}, point{0, 0, 0}, point{100 * std::cos(a), 50, 100 * std::sin(a)}}};
    built part = build(ascii_stl({{"fold", fold}}), {.name = "f.dat", .edge_angle = r.edge_angle});
    EXPECT_EQ(part.stats.edge_lines, r.edge_lines) << r.crease << " at " << r.edge_angle;
    EXPECT_EQ(part.stats.conditional_lines, r.conditional_lines)
        << r.crease << " at " << r.edge_angle;
  }
}

TEST(PartBuilder, TetrahedronAtAnyLargeScaleGetsTheSamePart) {
  // Squared sides and normals of a mesh this large fall outside a double's range unless the
  // sides are brought near unit size first. One this small rounds to a point: every triangle
  // is degenerate.
  const point corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  auto tetrahedron = [&corners](double scale) {
    std::vector<facet> facets;
    for (auto [a, b, c] : {std::array{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}) {
      facet f;
      int i = 0;
      for (int k : {a, b, c})
        f[i++] = {corners[k][0] * scale, corners[k][1] * scale, corners[k][2] * scale};
      facets.push_back(f);
    }
    return build(ascii_stl({{"tetrahedron", facets}}));
  };
  // A part's lines with every number after the colour divided by `scale`.
  auto unscaled = [](const std::string& part, double scale) {
    std::vector<std::vector<double>> lines;
    for (const std::string& line : lines_of(part)) {
      if (line.empty() || line[0] == '0') continue;
      std::istringstream in(line);
      std::vector<double> values;
      for (double value; in >> value;) values.push_back(values.size() < 2 ? value : value / scale);
      lines.push_back(values);
    }
    return lines;
  };
  const built unit = tetrahedron(1);
  ASSERT_TRUE(unit.stats.certified);
  ASSERT_EQ(unit.stats.edge_lines, 6u);
  for (double scale : {1e-300, 1e-100}) {
    const built part = tetrahedron(scale);
    EXPECT_EQ(part.stats.triangles, 0u) << scale;
    EXPECT_EQ(part.stats.degenerate, 4u) << scale;
  }
  for (double scale : {1e100, 1e300}) {
    const built part = tetrahedron(scale);
    // A volume too small or too large for a double keeps its sign.
    EXPECT_GT(part.stats.volume, 0) << scale;
    EXPECT_EQ(part.stats.triangles, 4u) << scale;
    EXPECT_EQ(part.stats.degenerate, 0u) << scale;
    EXPECT_TRUE(part.stats.certified) << scale;
    EXPECT_EQ(part.stats.edge_lines, unit.stats.edge_lines) << scale;
    EXPECT_EQ(part.stats.conditional_lines, unit.stats.conditional_lines) << scale;
    EXPECT_EQ(unscaled(part.part, scale), unscaled(unit.part, 1)) << scale;
  }
}

// A binary STL of `facets`, each coordinate the float that `to_float` makes of it.
template <class ToFloat>
std::string binary_stl(const std::vector<facet>& facets, ToFloat to_float) {
  std::string stl(80, ' ');
  auto put32 = [&stl](std::uint32_t word) {
    for (int i = 0; i < 4; ++i) stl += static_cast<char>(word >> (8 * i) & 0xFF);
  };
  put32(static_cast<std::uint32_t>(facets.size()));
  for (std::size_t f = 0; f < facets.size(); ++f) {
    for (int i = 0; i < 3; ++i) put32(0);  // the normal, which nothing reads
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i)
        put32(compat::bit_cast<std::uint32_t>(to_float(f, k, i, facets[f][k][i])));
    stl += std::string(2, '\0');
  }
  return stl;
}

TEST(PartBuilder, VerticesAreOnePointWhenTheirRoundedCoordinatesAre) {
  // A binary cube is the ASCII cube's part. Floats that round to the same coordinates are one
  // point: a corner moved by one unit in the last place, by less than half the last decimal,
  // or written "-0" (the seam of an exporter that computed it twice); a corner moved by more
  // is another point, and the cube opens there.
  const std::vector<facet> cube = unit_cube();
  auto moved_once = [](double by) {
    return [by](std::size_t f, int k, int i, double v) {
      return static_cast<float>(f == 0 && k == 0 && i == 0 ? v + by : v);
    };
  };
  auto one_ulp_up = [](std::size_t f, int k, int i, double v) {
    const auto x = static_cast<float>(v);
    return x != 0 && (f + k + i) % 2 ? std::nextafter(x, 2.0f) : x;
  };
  auto minus_zero_once = [](std::size_t f, int k, int i, double v) {
    return f == 0 && k == 0 && i == 0 ? -0.0f : static_cast<float>(v);
  };
  const built ascii = build(ascii_stl({{"", cube}}));
  ASSERT_TRUE(ascii.stats.certified);
  EXPECT_EQ(build(binary_stl(cube, moved_once(0))).part, ascii.part);
  EXPECT_EQ(build(binary_stl(cube, one_ulp_up)).part, ascii.part);
  EXPECT_EQ(build(binary_stl(cube, minus_zero_once)).part, ascii.part);
  EXPECT_EQ(build(binary_stl(cube, moved_once(-0.0004))).part, ascii.part);
  const built apart = build(binary_stl(cube, moved_once(-0.002)));
  EXPECT_FALSE(apart.stats.certified);
  // The two sides at the lone corner, and the two they should have met.
  EXPECT_EQ(apart.stats.open_edges, 4u);
  EXPECT_EQ(lines_of_type(apart.part, '3').front(), "3 16 -0.002 0 0 0 0 1 0 1 1");
  // With fewer decimals the same corner is one point again; with more, 0.0004 is not.
  built coarse = build(binary_stl(cube, moved_once(-0.002)), {.name = "c.dat", .decimals = 2});
  EXPECT_TRUE(coarse.stats.certified);
  built fine = build(binary_stl(cube, moved_once(-0.0004)), {.name = "c.dat", .decimals = 4});
  EXPECT_EQ(fine.stats.open_edges, 4u);
}

TEST(PartBuilder, BinaryFacetsSharingNoVertexStillWeldWhenRepeated) {
  // 30,000 facets with vertices of their own, three times over, past the sizes at which the
  // welding table grows: every repeat is a duplicate.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-500, 500);
  std::vector<facet> facets(30'000);
  for (facet& f : facets)
    for (point& p : f) p = {coordinate(random), coordinate(random), coordinate(random)};
  std::vector<facet> three_times;
  for (int copy = 0; copy < 3; ++copy)
    three_times.insert(three_times.end(), facets.begin(), facets.end());
  auto exact = [](std::size_t, int, int, double v) { return static_cast<float>(v); };
  const built part = build(binary_stl(three_times, exact));
  EXPECT_EQ(part.stats.triangles, facets.size());
  EXPECT_EQ(part.stats.duplicate, 2 * facets.size());
  EXPECT_EQ(part.stats.degenerate, 0u);
  EXPECT_EQ(part.stats.open_edges, 3 * facets.size());
}

TEST(PartBuilder, OfSolidHeadersWithNoTriangleBetweenOnlyTheLastIsWritten) {
  struct row {
    std::vector<solid> solids;
    std::string headers;  // the names of the headers written
  };
  const std::vector<facet> cube = unit_cube(), far_cube = box({3, 0, 0}, {4, 1, 1});
  const row rows[] = {
      {{{"a", cube}, {"b", far_cube}}, "a b"},
      {{{"a", {}}, {"b", {}}, {"c", cube}}, "c"},
      {{{"a", cube}, {"b", {}}, {"c", {}}}, "a c"},
      {{{"a", cube}, {"b", {}}, {"c", far_cube}, {"d", {}}}, "a c d"},
      {{{"a", {}}, {"b", {}}}, "b"},
  };
  for (const row& r : rows) {
    const built part = build(ascii_stl(r.solids));
    std::string headers;
    for (const std::string& line : lines_of_type(part.part, '0'))
      if (line.starts_with("0 // ")) headers += (headers.empty() ? "" : " ") + line.substr(5);
    EXPECT_EQ(headers, r.headers) << r.headers;
  }
}

TEST(PartBuilder, MeshesBeyondTheLimitsAreRefused) {
  // The cube has 8 vertices and 12 triangles: one more than a limit allows, and the part is
  // refused unwritten.
  struct row {
    part_limits limits;
    conversion_result result;
  };
  const row rows[] = {
      {{.vertices = 8, .triangles = 12}, conversion_result::ok},
      {{.vertices = 7, .triangles = 12}, conversion_result::too_large},
      {{.vertices = 8, .triangles = 11}, conversion_result::too_large},
  };
  const std::string stl = ascii_stl({{"cube", unit_cube()}});
  for (const row& r : rows) {
    const std::string why =
        std::to_string(r.limits.vertices) + " vertices, " + std::to_string(r.limits.triangles);
    chunked_source in(stl);
    convert_stats convert;
    string_sink out;
    part_stats stats;
    EXPECT_EQ(convert_part(in, stl.size(), out, convert, {.colour = 16}, {.name = "c.dat"}, stats,
                           r.limits),
              r.result)
        << why;
    EXPECT_EQ(out.text.empty(), r.result != conversion_result::ok) << why;
  }
}

TEST(PartBuilder, FanAroundOneVertexPairsEveryEdge) {
  // The sides of a cone of 500 triangles around its apex, open at the bottom: each side
  // between two triangles is a slight crease (0.5 degree), a conditional line whose control
  // points are the rim's neighbours; each rim edge is open, an edge line.
  constexpr int n = 500;
  const point apex{0, 0, 100};
  auto rim = [](int i) {
    double a = 2 * std::numbers::pi * (i % n) / n;
    return point{100 * std::cos(a), 100 * std::sin(a), 0};
  };
  std::vector<facet> fan;
  for (int i = 0; i < n; ++i) fan.push_back({apex, rim(i), rim(i + 1)});
  struct row {
    const char* why;
    std::vector<facet> facets;
    std::uint64_t duplicate, open, inconsistent, crowded, edge_lines, conditional_lines;
  };
  std::vector<facet> flipped = fan, repeated = fan, crowded = fan;
  flipped[7] = reversed(flipped[7]);
  repeated.push_back(fan[n - 3]);
  crowded.push_back({apex, rim(0), point{0, 0, -100}});
  const row rows[] = {
      {"fan", fan, 0, n, 0, 0, n, n},
      // Its two sides run the same way as the neighbours'; the crease stays slight.
      {"one triangle flipped", flipped, 0, n, 2, 0, n, n},
      {"one triangle again at the end", repeated, 1, n, 0, 0, n, n},
      // A third triangle on the side at rim(0): an edge line there; its two other edges open.
      {"a side shared by three", crowded, 0, n + 2, 0, 1, n + 3, n - 1},
  };
  for (const row& r : rows) {
    built part = build(ascii_stl({{"fan", r.facets}}));
    EXPECT_EQ(part.stats.triangles, r.facets.size() - r.duplicate) << r.why;
    EXPECT_EQ(part.stats.duplicate, r.duplicate) << r.why;
    EXPECT_EQ(part.stats.open_edges, r.open) << r.why;
    EXPECT_EQ(part.stats.inconsistent_edges, r.inconsistent) << r.why;
    EXPECT_EQ(part.stats.crowded_edges, r.crowded) << r.why;
    EXPECT_EQ(part.stats.edge_lines, r.edge_lines) << r.why;
    EXPECT_EQ(part.stats.conditional_lines, r.conditional_lines) << r.why;
    EXPECT_EQ(lines_of_type(part.part, '5').size(), r.conditional_lines) << r.why;
  }
  // Each side's line joins the apex and rim(i), once for each i, its control points
  // rim(i - 1) and rim(i + 1) in either order.
  auto rim_index = [&rim](const double* xy) {
    for (int i = 0; i < n; ++i)
      if (std::hypot(rim(i)[0] - xy[0], rim(i)[1] - xy[1]) < 1e-3) return i;
    return -1;
  };
  std::set<int> sides;
  for (const std::string& line : lines_of_type(build(ascii_stl({{"fan", fan}})).part, '5')) {
    std::istringstream in(line.substr(5));
    std::array<double, 12> c{};
    for (double& value : c) in >> value;
    const bool apex_first = point{c[0], c[1], c[2]} == apex;
    EXPECT_TRUE(apex_first || (point{c[3], c[4], c[5]} == apex)) << line;
    const int i = rim_index(apex_first ? &c[3] : &c[0]);
    sides.insert(i);
    EXPECT_EQ((std::set{rim_index(&c[6]), rim_index(&c[9])}),
              (std::set{(i + n - 1) % n, (i + 1) % n}))
        << line;
  }
  EXPECT_EQ(sides.size(), std::size_t{n});
  EXPECT_FALSE(sides.contains(-1));
}

}  // namespace
