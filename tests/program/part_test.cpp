// --part through the built program: a finished part from the bundled brick and the fixtures,
// every line read back against the triangles, and the options that go with it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program/process.hpp"

namespace {

const std::string fixtures = FACETOR_FIXTURES;
const std::string brick = std::string(FACETOR_EXAMPLES) + "/brick.stl";

std::vector<std::string> tokens_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

// A vertex as written: its three coordinate texts.
using vertex = std::string;

// Reads a part's lines back. Every type 2 and type 5 line must lie on an edge of the
// triangles and quads in the file (its ends two neighbouring vertices of one of them), no edge
// may have two lines, and a type 5 line's control points must be the vertices opposite its
// edge in the two faces that have it: in a quad, either vertex off the edge, as its line
// stands for either of its two triangles. Returns the first fault, or "".
std::string check_lines_against_triangles(const std::string& part) {
  std::vector<std::vector<vertex>> faces;
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(part);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> t = tokens_of(line);
    if (t.empty() || t[0] == "0") continue;
    auto at = [&t](std::size_t i) { return t[i] + " " + t[i + 1] + " " + t[i + 2]; };
    if (t[0] == "3" && t.size() == 11) {
      faces.push_back({at(2), at(5), at(8)});
    } else if (t[0] == "4" && t.size() == 14) {
      faces.push_back({at(2), at(5), at(8), at(11)});
    } else if ((t[0] == "2" && t.size() == 8) || (t[0] == "5" && t.size() == 14)) {
      if (t[1] != "24") return "not in colour 24: " + line;
      std::vector<std::string> points;
      for (std::size_t i = 2; i < t.size(); i += 3) points.push_back(at(i));
      lines.push_back(points);
    } else {
      return "unexpected line: " + line;
    }
  }
  // Each edge, its ends in order, and for each face that has it the vertices opposite it.
  std::map<std::pair<vertex, vertex>, std::vector<std::set<vertex>>> opposite;
  for (const auto& f : faces) {
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < n; ++k) {
      std::set<vertex> others;
      for (std::size_t i = 2; i < n; ++i) others.insert(f[(k + i) % n]);
      opposite[std::minmax(f[k], f[(k + 1) % n])].push_back(others);
    }
  }
  std::set<std::pair<vertex, vertex>> drawn;
  for (const auto& points : lines) {
    auto edge = std::minmax(points[0], points[1]);
    auto found = opposite.find(edge);
    const std::string ends = points[0] + " - " + points[1];
    if (found == opposite.end()) return "not an edge of a face: " + ends;
    if (!drawn.insert(edge).second) return "two lines on one edge: " + ends;
    if (points.size() == 4) {
      const auto& sides = found->second;
      auto has = [&](std::size_t i, const vertex& v) { return sides[i].contains(v); };
      if (sides.size() != 2 ||
          !((has(0, points[2]) && has(1, points[3])) || (has(0, points[3]) && has(1, points[2]))))
        return "control points not opposite the edge: " + ends;
    }
  }
  return "";
}

TEST(Part, BrickScaledAndTurnedUprightIsCertified) {
  // A positive scale and a rotation keep every face's winding.
  temp_dir dir;
  process_result run =
      run_facetor({"--part", "--z-up", "--scale", "2.5", "--stats", brick, "brick.dat"}, dir.path);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::string part = read_file(dir / "brick.dat");
  EXPECT_EQ(part.substr(0, part.find("\n\n") + 2),
            "0 brick\n0 Name: brick.dat\n0 Author:\n0 !LDRAW_ORG Unofficial_Part\n"
            "0 !LICENSE Licensed under CC BY 4.0 : see CAreadme.txt\n0 BFC CERTIFY CCW\n\n");
  EXPECT_EQ(check_lines_against_triangles(part), "");
  // The brick's twelve edges and both studs' rims are edges, the studs' sides conditional.
  // Every face of the brick and the studs is a quad of two triangles.
  EXPECT_NE(run.err.find("\npart: triangles dropped: 0 degenerate (zero area), 0 duplicate; "
                         "54 quads; lines: 60 edge, 24 conditional; BFC CERTIFY CCW\n"),
            std::string::npos)
      << run.err;
  // The solids' names stay as comments; every triangle is in the main colour, unless the
  // names' colours are asked for: then the brick keeps its red, the studs their yellow.
  EXPECT_NE(part.find("\n0 // brick_4\n\n4 16 "), std::string::npos);
  EXPECT_NE(part.find("\n0 // stud_ring\n\n4 16 "), std::string::npos);
  EXPECT_EQ(part.find("\n4 4 "), std::string::npos);
  process_result coloured = run_facetor({"--part", "--solid-colours", brick, "-"}, dir.path);
  EXPECT_NE(coloured.out.find("\n0 // brick_4\n\n4 4 "), std::string::npos);
  EXPECT_NE(coloured.out.find("\n0 // stud_ring\n\n4 14 "), std::string::npos);

  // The same part without the turn and the scale is certified as well.
  process_result plain = run_facetor({"--part", brick, "-"}, dir.path);
  EXPECT_NE(plain.out.find("\n0 BFC CERTIFY CCW\n"), std::string::npos);
  EXPECT_EQ(check_lines_against_triangles(plain.out), "");
}

TEST(Part, BundledBrickAsALibraryPart) {
  // The whole part, byte for byte: a 1 x 2 brick drawn in millimetres with +Z up, standing as
  // library parts stand (the top at y = 0, centred), its faces as quads, its studs' sides with
  // conditional lines, every number of at most three decimals.
  temp_dir dir;
  process_result run =
      run_facetor({"--part", "-q", "--units", "mm", "--z-up", "--origin", "top", "--title",
                   "Brick 1 x 2", "--author", "Ann Example [annex]", brick, "brick.dat"},
                  dir.path);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir / "brick.dat"), read_file(fixtures + "/brick.dat"));
}

TEST(Part, EveryLineOfEveryFixtureLiesOnItsTriangles) {
  for (const char* name : {"cube_openscad", "cube_admesh", "cube_assimp", "cube_meshio",
                           "cube_openscad_binary", "parts", "odd_numbers", "dropped_groups"}) {
    for (const char* angle : {"30", "0", "180"}) {
      process_result run =
          run_facetor({"--part", "--edges", angle, fixtures + "/" + name + ".stl", "-"});
      ASSERT_EQ(run.exit_status, 0) << name;
      EXPECT_EQ(check_lines_against_triangles(run.out), "") << name << " --edges " << angle;
    }
  }
}

TEST(Part, ExporterCubesAreCertifiedInTheMainColour) {
  for (const char* name :
       {"cube_openscad", "cube_admesh", "cube_assimp", "cube_meshio", "cube_openscad_binary"}) {
    process_result run = run_facetor({"--part", "--stats", fixtures + "/" + name + ".stl", "-"});
    ASSERT_EQ(run.exit_status, 0) << name;
    EXPECT_NE(run.out.find("\n0 BFC CERTIFY CCW\n"), std::string::npos) << name;
    EXPECT_EQ(run.out.find("\n3 11 "), std::string::npos) << name;
    EXPECT_EQ(run.out.find("\n4 11 "), std::string::npos) << name;
    EXPECT_NE(run.out.find("\n4 16 "), std::string::npos) << name;
    EXPECT_NE(run.err.find("lines: 12 edge, 0 conditional; BFC CERTIFY CCW\n"), std::string::npos)
        << name << ": " << run.err;
  }
}

TEST(Part, HeaderNamesComeFromTheOptionsAndTheFiles) {
  temp_dir dir;
  write_file(dir / "in.stl", read_file(fixtures + "/cube_openscad_binary.stl"));
  struct row {
    std::vector<std::string> args;
    std::string output;  // the file that gets the part; "" for standard output
    std::string header;  // up to the Author line
  };
  const row rows[] = {
      {{"--part", "--title", "Cube 1 x 1", "--author", "Ann Example [ann]", "in.stl", "c.dat"},
       "c.dat",
       "0 Cube 1 x 1\n0 Name: c.dat\n0 Author: Ann Example [ann]\n"},
      {{"--part", "in.stl", "parts/cube.dat"}, "parts/cube.dat", "0 cube\n0 Name: cube.dat\n"},
      {{"--part", "in.stl"}, "out.dat", "0 out\n0 Name: out.dat\n"},
      // On standard output the part takes the input's name.
      {{"--part", "in.stl", "-"}, "", "0 in\n0 Name: in.dat\n"},
      // Up to 64 characters, not bytes, make a title.
      {{"--part", "--title", std::string(62, 'x') + "\xc3\xa9\xe2\x82\xac", "in.stl", "-"},
       "",
       "0 " + std::string(62, 'x') + "\xc3\xa9\xe2\x82\xac\n0 Name: in.dat\n"},
  };
  std::filesystem::create_directory(dir / "parts");
  for (const row& r : rows) {
    process_result run = run_facetor(r.args, dir.path);
    EXPECT_EQ(run.exit_status, 0) << r.header;
    std::string part = r.output.empty() ? run.out : read_file(dir / r.output);
    EXPECT_EQ(part.substr(0, r.header.size()), r.header);
  }
  process_result piped = run_facetor({"--part", "-", "-"}, dir.path, read_file(dir / "in.stl"));
  EXPECT_EQ(piped.out.substr(0, 22), "0 out\n0 Name: out.dat\n") << "standard input, a pipe";
}

TEST(Part, HeaderOptionsWriteTheirLines) {
  temp_dir dir;
  write_file(dir / "in.stl", read_file(fixtures + "/cube_openscad.stl"));
  const std::string start = "0 in\n0 Name: in.dat\n0 Author: A [a]\n0 !LDRAW_ORG Unofficial_Part\n";
  const std::string license = "0 !LICENSE Licensed under CC BY 4.0 : see CAreadme.txt\n";
  struct row {
    std::vector<std::string> args;
    std::string header;  // up to and with the blank line that ends it
  };
  const row rows[] = {
      {{}, start + license + "0 BFC CERTIFY CCW\n\n"},
      {{"--license", "none"}, start + "0 BFC CERTIFY CCW\n\n"},
      {{"--license", "Redistributable under CCAL version 2.0 : see CAreadme.txt"},
       start + "0 !LICENSE Redistributable under CCAL version 2.0 : see CAreadme.txt\n" +
           "0 BFC CERTIFY CCW\n\n"},
      {{"--category", "Brick"}, start + license + "0 BFC CERTIFY CCW\n0 !CATEGORY Brick\n\n"},
      {{"--category=Slope", "--license=none"}, start + "0 BFC CERTIFY CCW\n0 !CATEGORY Slope\n\n"},
  };
  for (const row& r : rows) {
    std::vector<std::string> args = {"--part", "--author", "A [a]", "in.stl", "-"};
    args.insert(args.begin() + 1, r.args.begin(), r.args.end());
    process_result run = run_facetor(args, dir.path);
    EXPECT_EQ(run.exit_status, 0) << r.header;
    EXPECT_EQ(run.out.substr(0, run.out.find("\n\n") + 2), r.header);
    // The exporter's solid name is a comment in the body, never a solid line.
    EXPECT_NE(run.out.find("\n0 // OpenSCAD_Model\n"), std::string::npos);
    EXPECT_EQ(run.out.find("\n0 solid"), std::string::npos);
  }
}

TEST(Part, WarningsNameTheOptionThatMendsTheHeader) {
  temp_dir dir;
  write_file(dir / "in.stl", read_file(fixtures + "/cube_openscad_binary.stl"));
  const std::string no_author =
      " has no author, which the parts library requires: give --author \"Real Name [username]\".\n";
  const std::string no_username =
      " has no [username] in its author, which the parts library requires: give --author "
      "\"Real Name [username]\".\n";
  const std::string bad_characters =
      " has characters other than a-z, 0-9, _ and - in its name, which the parts library "
      "refuses: name the output with those alone.\n";
  const std::string too_long =
      " has a name longer than 60 characters, which the parts library refuses: name the output "
      "shorter.\n";
  const std::string longest = std::string(56, 'a') + ".dat";
  const std::string longer = std::string(57, 'a') + ".dat";
  struct row {
    std::vector<std::string> args;
    std::string err;
  };
  const row rows[] = {
      {{"--author", "Ann [ann]", "in.stl", "my_part-2.dat"}, ""},
      {{"--author", "Ann [ann]", "in.stl", longest}, ""},
      {{"in.stl", "good.dat"}, "Part good.dat" + no_author},
      {{"--author", "Ann", "in.stl", "good.dat"}, "Part good.dat" + no_username},
      {{"--author", "Ann []", "in.stl", "good.dat"}, "Part good.dat" + no_username},
      {{"--author", "[ann] Ann", "in.stl", "good.dat"}, "Part good.dat" + no_username},
      {{"--author", "Ann [ann]", "in.stl", "Brick.dat"}, "Part Brick.dat" + bad_characters},
      {{"--author", "Ann [ann]", "in.stl", "my part.dat"}, "Part my part.dat" + bad_characters},
      {{"--author", "Ann [ann]", "in.stl", "part.ldr"}, "Part part.ldr" + bad_characters},
      {{"--author", "Ann [ann]", "in.stl", longer}, "Part " + longer + too_long},
      {{"in.stl", "A" + longer},
       "Part A" + longer + no_author + "Part A" + longer + bad_characters + "Part A" + longer +
           too_long},
      // Standard output: the part's name is the input's.
      {{"--author", "Ann [ann]", "in.stl", "-"}, ""},
      // Each file is told of its own.
      {{"--each", "--author", "Ann", "in.stl", "In2.stl"},
       "Part in.dat" + no_username + "Part In2.dat" + no_username + "Part In2.dat" +
           bad_characters},
  };
  write_file(dir / "In2.stl", read_file(dir / "in.stl"));
  for (const row& r : rows) {
    std::vector<std::string> args = {"--part", "-q"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    process_result run = run_facetor(args, dir.path);
    EXPECT_EQ(run.exit_status, 0) << r.err;
    EXPECT_EQ(run.err, r.err);
  }
}

TEST(Part, WarningsKeepToLinesOfTheirOwnBesideTheProgressLine) {
  temp_dir dir;
  write_file(dir / "a.stl", read_file(fixtures + "/cube_admesh.stl"));
  write_file(dir / "b.stl", read_file(fixtures + "/cube_admesh.stl"));
  const std::string warning =
      " has no author, which the parts library requires: give --author "
      "\"Real Name [username]\".";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--part", "--progress", "a.stl", "a.dat"},
        std::vector<std::string>{"--part", "--progress", "--each", "a.stl", "b.stl"}}) {
    process_result run = run_facetor(args, dir.path);
    EXPECT_EQ(run.exit_status, 0);
    std::istringstream err(run.err);
    std::multiset<std::string> warned;
    for (std::string line; std::getline(err, line);) {
      if (line.find("MB/s") != std::string::npos && line.find("Part") == std::string::npos)
        continue;  // a progress line
      warned.insert(line);
    }
    std::multiset<std::string> expected = {"Part a.dat" + warning};
    if (args.size() == 5) expected.insert("Part b.dat" + warning);
    EXPECT_EQ(warned, expected) << run.err;
  }
}

// Checks a part against the parts library's rules for what the body holds: every number as
// its pattern -?(\d*\.\d+|\d+) allows, never "-0", with at most `decimals` places; no type 0
// line but a comment or a BFC line after the header; every quad flat within 0.1 degree,
// convex, and its angles between 0.025 and 179.9 degrees. Returns the first fault, or "".
std::string check_library_rules(const std::string& part, int decimals) {
  auto is_library_number = [decimals](const std::string& n) {
    std::size_t i = n.starts_with('-') ? 1 : 0;
    const std::size_t point = n.find('.');
    const std::string whole = n.substr(i, point == std::string::npos ? point : point - i);
    const std::string places = point == std::string::npos ? "" : n.substr(point + 1);
    auto digits = [](const std::string& d) {
      return d.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(whole) || !digits(places)) return false;
    if (point == std::string::npos ? whole.empty() : places.empty()) return false;
    if (static_cast<int>(places.size()) > decimals) return false;
    // No "-0", "-0.0" or other zero with a sign; no trailing zero after a point.
    if (i == 1 && (whole + places).find_first_not_of('0') == std::string::npos) return false;
    return places.empty() || places.back() != '0';
  };
  std::istringstream in(part);
  bool header = true;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      header = false;
      continue;
    }
    std::vector<std::string> t = tokens_of(line);
    if (t[0] == "0") {
      if (!header && t[1] != "//" && t[1] != "BFC") return "a type 0 line in the body: " + line;
      continue;
    }
    for (std::size_t i = 2; i < t.size(); ++i)
      if (!is_library_number(t[i])) return "a number the library refuses: " + t[i] + " in " + line;
    if (t[0] != "4") continue;
    std::array<std::array<double, 3>, 4> p;
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) p[k][c] = std::stod(t[2 + 3 * k + c]);
    auto minus = [](auto a, auto b) {
      return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    auto cross = [](auto a, auto b) {
      return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                   a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](auto a, auto b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto angle = [&](auto a, auto b) {
      return std::atan2(std::sqrt(dot(cross(a, b), cross(a, b))), dot(a, b)) * 180 /
             std::numbers::pi;
    };
    // The normal at each corner: all four point one way when the quad is flat and convex.
    std::array<std::array<double, 3>, 4> normals;
    for (int k = 0; k < 4; ++k) {
      auto in_edge = minus(p[k], p[(k + 3) % 4]), out_edge = minus(p[(k + 1) % 4], p[k]);
      normals[k] = cross(in_edge, out_edge);
      const double interior = 180 - angle(in_edge, out_edge);
      if (!(interior > 0.025 && interior < 179.9)) return "a quad's angle out of limits: " + line;
    }
    for (int k = 0; k < 4; ++k)
      if (!(angle(normals[k], normals[(k + 1) % 4]) <= 0.1))
        return "a quad not flat or not convex: " + line;
  }
  return "";
}

TEST(Part, EveryFixtureMakesAPartTheLibraryAccepts) {
  std::vector<std::string> inputs = {brick, std::string(FACETOR_EXAMPLES) + "/cube.stl"};
  for (const auto& entry : std::filesystem::directory_iterator(fixtures))
    if (entry.path().extension() == ".stl") inputs.push_back(entry.path().string());
  struct mode {
    std::vector<std::string> args;
    int decimals;
  };
  const mode modes[] = {{{}, 3},
                        {{"--decimals", "0"}, 0},
                        {{"--decimals", "6", "--z-up", "--scale", "2.54"}, 6},
                        {{"--origin", "top", "--units", "mm"}, 3},
                        {{"--origin", "centre", "--no-quads", "--edges", "0"}, 3}};
  for (const std::string& input : inputs) {
    for (const mode& m : modes) {
      std::vector<std::string> args = {"--part", "-q"};
      args.insert(args.end(), m.args.begin(), m.args.end());
      args.insert(args.end(), {input, "-"});
      process_result run = run_facetor(args);
      ASSERT_EQ(run.exit_status, 0) << input;
      EXPECT_EQ(check_library_rules(run.out, m.decimals), "") << input << " " << m.decimals;
      EXPECT_EQ(check_lines_against_triangles(run.out), "") << input << " " << m.decimals;
    }
  }
}

TEST(Part, OriginMovesTheBoundingBoxByRoundedAmounts) {
  // The brick's box runs from (0, 0, 0) to (16, 8, 11.3) as read, its studs on top at +z;
  // upright (-y up) and as library parts stand, its top goes to y = 0 and it is centred in x
  // and z; centred, its middle goes to 0 0 0. Every coordinate moves by the same amount.
  struct row {
    std::string origin;
    std::array<double, 3> low, high;
  };
  const row rows[] = {{"keep", {0, -11.3, 0}, {16, 0, 8}},
                      {"top", {-8, 0, -4}, {8, 11.3, 4}},
                      {"centre", {-8, -5.65, -4}, {8, 5.65, 4}}};
  auto coordinates = [](const std::string& part) {
    std::vector<std::array<double, 3>> points;
    std::istringstream in(part);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> t = tokens_of(line);
      if (t.empty() || t[0] == "0") continue;
      for (std::size_t i = 2; i + 2 < t.size(); i += 3)
        points.push_back({std::stod(t[i]), std::stod(t[i + 1]), std::stod(t[i + 2])});
    }
    return points;
  };
  const auto kept = coordinates(run_facetor({"--part", "-q", "--z-up", brick, "-"}).out);
  for (const row& r : rows) {
    process_result run = run_facetor({"--part", "-q", "--z-up", "--origin", r.origin, brick, "-"});
    ASSERT_EQ(run.exit_status, 0) << r.origin;
    const auto moved = coordinates(run.out);
    ASSERT_EQ(moved.size(), kept.size()) << r.origin;
    std::array<double, 3> low = moved[0], high = moved[0];
    for (std::size_t i = 0; i < moved.size(); ++i)
      for (int c = 0; c < 3; ++c) {
        low[c] = std::min(low[c], moved[i][c]);
        high[c] = std::max(high[c], moved[i][c]);
        EXPECT_NEAR(moved[i][c] - kept[i][c], moved[0][c] - kept[0][c], 1e-9) << r.origin;
      }
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(low[c], r.low[c], 1e-9) << r.origin << " " << c;
      EXPECT_NEAR(high[c], r.high[c], 1e-9) << r.origin << " " << c;
    }
  }
}

TEST(Part, StatsNameEachRepair) {
  // An exporter's cube with every facet wound the other way (inside out), and with two facets
  // only (wound against their neighbours): both are mended and certified.
  auto rewound = [](const std::string& stl, int every) {
    std::istringstream in(stl);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    int facet = 0;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
      if (lines[i].find("vertex") != std::string::npos) {
        if (facet++ % every == 0) std::swap(lines[i + 1], lines[i + 2]);
        i += 2;
      }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  };
  const std::string cube = read_file(fixtures + "/cube_admesh.stl");
  struct row {
    std::string stl;
    std::string repaired;
  };
  const row rows[] = {
      {cube, "0 duplicate; 6 quads;"},  // nothing to mend
      {rewound(cube, 1), "0 duplicate; repaired: 1 piece turned outside in; 6 quads;"},
      {rewound(cube, 6), "0 duplicate; repaired: 2 triangles rewound; 6 quads;"},
  };
  for (const row& r : rows) {
    process_result run = run_facetor({"--part", "--stats", "-q", "-", "-"}, ".", r.stl);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.err.find(r.repaired), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("BFC CERTIFY CCW"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, run_facetor({"--part", "-q", "-", "-"}, ".", cube).out)
        << "the same part as the cube's";
  }
}

TEST(Part, ColourOptionWorksWithAndWithoutPart) {
  const std::string triangle = "vertex 1 2 3\nvertex 4 5 6\nvertex 7 9 9\nendloop\n";
  EXPECT_EQ(run_facetor({"--colour", "4", "-", "-"}, ".", triangle).out, "3 4 1 2 3 4 5 6 7 9 9\n");
  EXPECT_EQ(run_facetor({"--colour", "511", "-", "-"}, ".", triangle).out,
            "3 511 1 2 3 4 5 6 7 9 9\n");
  process_result part = run_facetor({"--part", "--colour", "0", "-", "-"}, ".", triangle);
  EXPECT_NE(part.out.find("\n3 0 1 2 3 4 5 6 7 9 9\n"), std::string::npos) << part.out;
  // A part's triangles all take the one colour, a solid's name notwithstanding, unless the
  // names' colours are asked for.
  const std::string named = "solid window_15\n" + triangle;
  process_result one = run_facetor({"--part", "--colour", "2", "-", "-"}, ".", named);
  EXPECT_NE(one.out.find("\n3 2 1 2 3 4 5 6 7 9 9\n"), std::string::npos) << one.out;
  process_result kept = run_facetor({"--part", "--solid-colours", "-", "-"}, ".", named);
  EXPECT_NE(kept.out.find("\n3 15 1 2 3 4 5 6 7 9 9\n"), std::string::npos) << kept.out;
}

TEST(Part, WithoutPartNothingChanges) {
  // The part options alone leave the plain conversion as it is.
  const std::string stl = fixtures + "/parts.stl";
  process_result plain = run_facetor({stl, "-"});
  process_result coloured = run_facetor({"--colour", "11", stl, "-"});
  EXPECT_EQ(coloured.out, plain.out);
  EXPECT_EQ(plain.out, read_file(fixtures + "/parts.dat"));
}

}  // namespace
