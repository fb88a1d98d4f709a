// --part through the built program: a finished part from the bundled brick and the fixtures,
// every line read back against the triangles, and the options that go with it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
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
// triangles in the file (its ends two vertices of one triangle), no edge may have two lines,
// and a type 5 line's control points must be the vertices opposite its edge in the two
// triangles that have it. Returns the first fault, or "".
std::string check_lines_against_triangles(const std::string& part) {
  std::vector<std::array<vertex, 3>> triangles;
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(part);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> t = tokens_of(line);
    if (t.empty() || t[0] == "0") continue;
    auto at = [&t](std::size_t i) { return t[i] + " " + t[i + 1] + " " + t[i + 2]; };
    if (t[0] == "3" && t.size() == 11) {
      triangles.push_back({at(2), at(5), at(8)});
    } else if ((t[0] == "2" && t.size() == 8) || (t[0] == "5" && t.size() == 14)) {
      if (t[1] != "24") return "not in colour 24: " + line;
      std::vector<std::string> points;
      for (std::size_t i = 2; i < t.size(); i += 3) points.push_back(at(i));
      lines.push_back(points);
    } else {
      return "unexpected line: " + line;
    }
  }
  // Each edge, its ends in order, and the vertices opposite it in the triangles that have it.
  std::map<std::pair<vertex, vertex>, std::multiset<vertex>> opposite;
  for (const auto& t : triangles) {
    for (int k = 0; k < 3; ++k) {
      vertex a = t[k], b = t[(k + 1) % 3];
      opposite[std::minmax(a, b)].insert(t[(k + 2) % 3]);
    }
  }
  std::set<std::pair<vertex, vertex>> drawn;
  for (const auto& points : lines) {
    auto edge = std::minmax(points[0], points[1]);
    auto found = opposite.find(edge);
    const std::string ends = points[0] + " - " + points[1];
    if (found == opposite.end()) return "not an edge of a triangle: " + ends;
    if (!drawn.insert(edge).second) return "two lines on one edge: " + ends;
    if (points.size() == 4) {
      std::multiset<vertex> controls = {points[2], points[3]};
      if (found->second != controls) return "control points not opposite the edge: " + ends;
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
            "0 brick_4\n0 Name: brick.dat\n0 !LDRAW_ORG Unofficial_Part\n0 BFC CERTIFY CCW\n\n");
  EXPECT_EQ(check_lines_against_triangles(part), "");
  // The brick's twelve edges and both studs' rims are edges, the studs' sides conditional.
  EXPECT_NE(run.err.find("\npart: triangles dropped: 0 degenerate (zero area), 0 duplicate; "
                         "lines: 60 edge, 24 conditional; BFC CERTIFY CCW\n"),
            std::string::npos)
      << run.err;
  // The solid headers stay, and the brick keeps its red, the studs their yellow.
  EXPECT_NE(part.find("\n0 solid brick_4\n\n3 4 "), std::string::npos);
  EXPECT_NE(part.find("\n0 solid stud_ring\n\n3 14 "), std::string::npos);

  // The same part without the turn and the scale is certified as well.
  process_result plain = run_facetor({"--part", brick, "-"}, dir.path);
  EXPECT_NE(plain.out.find("\n0 BFC CERTIFY CCW\n"), std::string::npos);
  EXPECT_EQ(check_lines_against_triangles(plain.out), "");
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
    EXPECT_NE(run.out.find("\n3 16 "), std::string::npos) << name;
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
    std::string header;
  };
  const row rows[] = {
      {{"--part", "--title", "Cube 1 x 1", "--author", "Ann Example [ann]", "in.stl", "c.dat"},
       "c.dat",
       "0 Cube 1 x 1\n0 Name: c.dat\n0 Author: Ann Example [ann]\n"},
      // No solid in binary input: the title is the file's name without its suffix.
      {{"--part", "in.stl", "parts/cube.dat"}, "parts/cube.dat", "0 cube\n0 Name: cube.dat\n"},
      {{"--part", "in.stl"}, "out.dat", "0 out\n0 Name: out.dat\n"},
      // On standard output the part takes the input's name.
      {{"--part", "in.stl", "-"}, "", "0 in\n0 Name: in.dat\n"},
  };
  std::filesystem::create_directory(dir / "parts");
  for (const row& r : rows) {
    process_result run = run_facetor(r.args, dir.path);
    EXPECT_EQ(run.exit_status, 0) << r.header;
    std::string part = r.output.empty() ? run.out : read_file(dir / r.output);
    EXPECT_EQ(part.substr(0, r.header.size()), r.header);
    const std::string rest = "0 !LDRAW_ORG Unofficial_Part\n0 BFC CERTIFY CCW\n\n3 16 ";
    EXPECT_EQ(part.substr(r.header.size(), rest.size()), rest) << r.header;
  }
  process_result piped = run_facetor({"--part", "-", "-"}, dir.path, read_file(dir / "in.stl"));
  EXPECT_EQ(piped.out.substr(0, 25), "0 out\n0 Name: out.dat\n0 !") << "standard input, a pipe";
}

TEST(Part, ColourOptionWorksWithAndWithoutPart) {
  const std::string triangle = "vertex 1 2 3\nvertex 4 5 6\nvertex 7 9 9\nendloop\n";
  EXPECT_EQ(run_facetor({"--colour", "4", "-", "-"}, ".", triangle).out, "3 4 1 2 3 4 5 6 7 9 9\n");
  EXPECT_EQ(run_facetor({"--colour", "511", "-", "-"}, ".", triangle).out,
            "3 511 1 2 3 4 5 6 7 9 9\n");
  process_result part = run_facetor({"--part", "--colour", "0", "-", "-"}, ".", triangle);
  EXPECT_NE(part.out.find("\n3 0 1 2 3 4 5 6 7 9 9\n"), std::string::npos) << part.out;
  // A solid name's colour wins over the option, as over any colour in force.
  process_result named = run_facetor({"--part", "-", "-"}, ".", "solid window_15\n" + triangle);
  EXPECT_NE(named.out.find("\n3 15 1 2 3 4 5 6 7 9 9\n"), std::string::npos) << named.out;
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
