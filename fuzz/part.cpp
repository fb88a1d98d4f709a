// Fuzz target: the part builder on arbitrary STL bytes, or on meshes of a few grid points that
// share vertices and edges in every way (the first byte's lowest bit chooses; its next one
// whether the solids' colours are kept, the one after whether quads are left out, the three
// after it the decimals, 0 to 6, or 3).
// Properties: the part is the same whether the input is read whole or in small pieces;
// it is a header, the input's triangles in their order less those dropped, each coordinate
// rounded to the part's decimals as snprintf rounds it (all in colour 16 unless the solids'
// colours are kept), and edge and conditional lines after them; every triangle of the input is
// kept (perhaps wound the other way), dropped as a duplicate or as flat, as its geometry says,
// or split or collapsed as the counts of repairs say; every quad is one of the input's
// triangles in its place, joined with a later one across a shared edge, lies in one plane
// within 0.1 degree and is convex with each angle within the library's limits; and the volume,
// the edges, their counts, the certificate, each edge's line, the winding of every closed piece
// and the slivers left agree with an analysis of the written triangles done here.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/compat.hpp"
#include "core/streams.hpp"
#include "core/triangle_sink.hpp"
#include "facetor/convert.hpp"
#include "fuzz_support.hpp"
#include "part/fixed_number.hpp"
#include "part/part_builder.hpp"

using namespace facetor;

namespace {

// --- Inputs ----------------------------------------------------------------------------------

std::string number(double value) {
  char text[32];
  return {text, compat::to_chars(text, text + sizeof text, value).ptr};
}

// An ASCII STL of triangles between 64 grid points, four bytes a triangle: three corners and
// a byte that may start a new solid, named so that some pick colours and some do not.
std::string grid_stl(fuzz::reader& in) {
  const double steps[4] = {0, 1, 2, 3.5};
  const double scales[4] = {1, 0.001, 25.4, 1234.5678};
  const double scale = scales[in.byte() % 4];
  const char* names[4] = {"a_4", "b_1", "c", "d_4"};
  std::string stl = "solid a_4\n";
  for (int triangles = 0; in.size() >= 4 && triangles < 500; ++triangles) {
    std::uint8_t corners[3] = {in.byte(), in.byte(), in.byte()};
    std::uint8_t solid = in.byte();
    if (solid & 0x80) stl += std::string("endsolid\nsolid ") + names[solid % 4] + "\n";
    stl += "facet normal 0 0 0\nouter loop\n";
    for (std::uint8_t c : corners)
      stl += "vertex " + number(steps[c % 4] * scale) + " " + number(steps[c / 4 % 4] * scale) +
             " " + number(steps[c / 16 % 4] * scale) + "\n";
    stl += "endloop\nendfacet\n";
  }
  return stl + "endsolid\n";
}

// The input as the readers hand it on, written as LDraw lines ("0 solid NAME", "3 C x y z ...")
// with each coordinate rounded the plain way, the reference the builder's rounding is held to.
struct reference_lines final : triangle_sink {
  explicit reference_lines(int decimals) : decimals(decimals) {}
  void solid_header(std::string_view name) override {
    text += "0 solid " + std::string(name) + "\n";
  }
  void triangle(int colour, const vertex& a, const vertex& b, const vertex& c) override {
    text += "3 " + std::to_string(colour);
    for (const vertex* v : {&a, &b, &c})
      for (double coordinate : *v) {
        char room[fixed_room];
        text += ' ';
        text.append(room, format_fixed_plain(room, room + sizeof room, coordinate, decimals).ptr);
      }
    text += '\n';
  }
  void triangle(int colour, std::span<const float, 9> xyz) override {
    triangle(colour, {xyz[0], xyz[1], xyz[2]}, {xyz[3], xyz[4], xyz[5]}, {xyz[6], xyz[7], xyz[8]});
  }
  bool failed() const override { return false; }
  bool finish() override { return true; }

  int decimals;
  std::string text;
};

// --- Reading the lines -----------------------------------------------------------------------

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t end; (end = text.find(separator)) != std::string_view::npos;) {
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (!text.empty()) pieces.push_back(text);
  return pieces;
}

// The analysis's own geometry, so that a fault in the builder's is not repeated here.
struct point {
  double x, y, z;
};
point operator-(point a, point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
point cross(point a, point b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(point a, point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double value_of(std::string_view token) {
  double value = 0;
  auto [end, error] = compat::from_chars(token.data(), token.data() + token.size(), value);
  fuzz::require(error == std::errc() && end == token.data() + token.size(),
                "every coordinate written is a number", "a number", token);
  return value;
}

// A line of type 2, 3, 4 or 5: its colour and its vertices, each the text of its three
// coordinates and their values.
struct shape_line {
  char type;
  std::string_view text;
  std::string_view colour;
  std::vector<std::string> vertices;
  std::vector<point> points;
};

shape_line read_shape(std::string_view line) {
  std::vector<std::string_view> tokens = split(line, ' ');
  shape_line shape{line[0], line, tokens.size() > 1 ? tokens[1] : "", {}, {}};
  const std::size_t corners = shape.type == '2' ? 2 : shape.type == '3' ? 3 : 4;
  fuzz::require(tokens.size() == 2 + 3 * corners, "a line has its type's number of numbers",
                std::to_string(2 + 3 * corners), line);
  for (std::size_t k = 0; k < corners; ++k) {
    const std::string_view* xyz = &tokens[2 + 3 * k];
    shape.vertices.push_back(std::string(xyz[0]) + " " + std::string(xyz[1]) + " " +
                             std::string(xyz[2]));
    shape.points.push_back({value_of(xyz[0]), value_of(xyz[1]), value_of(xyz[2])});
  }
  return shape;
}

// The lines of an LDraw text by kind.
struct ldraw_lines {
  std::vector<std::string_view> solids;  // the names of "0 solid" lines, or a part's "0 //" ones
  std::vector<shape_line> faces;         // triangles and quads, in their order
  std::vector<shape_line> edges, conditionals;
};

ldraw_lines read_lines(std::string_view text) {
  ldraw_lines lines;
  bool outlining = false;  // edge or conditional lines seen
  for (std::string_view line : split(text, '\n')) {
    if (line.starts_with("0 solid ") || line.starts_with("0 // ")) {
      fuzz::require(!outlining, "solid headers come before the edge lines", "", line);
      lines.solids.push_back(line.substr(line[2] == '/' ? 5 : 8));
    } else if (line.starts_with("3 ") || line.starts_with("4 ")) {
      fuzz::require(!outlining, "triangles and quads come before the edge lines", "", line);
      lines.faces.push_back(read_shape(line));
    } else if (line.starts_with("2 24 ") || line.starts_with("5 24 ")) {
      outlining = true;
      (line[0] == '2' ? lines.edges : lines.conditionals).push_back(read_shape(line));
    } else {
      fuzz::require(line.empty(), "a line is a solid header, a shape or empty", "", line);
    }
  }
  return lines;
}

// Twice a triangle's area and the square of its longest side.
struct flatness {
  double twice_area;
  double longest;
  bool clearly_flat() const { return !(twice_area > 1e-12 * longest); }
  bool clearly_not_flat() const {
    return std::isfinite(longest) && std::isfinite(twice_area) && twice_area > 1e-6 * longest;
  }
};

flatness flatness_of(const std::vector<point>& p) {
  point u = p[1] - p[0], w = p[2] - p[0], s = p[2] - p[1];
  point n = cross(u, w);
  return {std::sqrt(dot(n, n)), std::max({dot(u, u), dot(w, w), dot(s, s)})};
}

// An edge by its two vertex texts, the lower first.
using edge_key = std::pair<std::string, std::string>;
edge_key key_of(const std::string& a, const std::string& b) {
  return a < b ? edge_key{a, b} : edge_key{b, a};
}

std::multiset<std::string> vertex_set(const shape_line& triangle) {
  return {triangle.vertices.begin(), triangle.vertices.end()};
}

// --- The checks ------------------------------------------------------------------------------

struct built {
  std::string part;
  part_stats stats;
};

built build(std::string_view stl, std::size_t piece, const part_options& options) {
  chunked_source in(stl, piece);
  convert_stats stats;
  built result;
  limited_sink out;
  fuzz::require(convert_part(in, stl.size(), out, stats, {.colour = 16}, options, result.stats) ==
                    conversion_result::ok,
                "a small mesh is built");
  result.part = std::move(out.text);
  return result;
}

// How far, in degrees, rounding each coordinate by up to `rounding` can turn the crease
// between two triangles on their shared edge: each triangle turns about the edge by the
// movement of its far vertex off its plane, less that of the edge's point beneath it, over
// the far vertex's height; the point beneath moves by at most the larger share of both ends'.
double crease_uncertainty(const shape_line& t, const shape_line& s, const edge_key& edge,
                          double rounding) {
  double radians = 0;
  for (const shape_line* triangle : {&t, &s}) {
    point a{}, b{}, far{};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string& v = triangle->vertices[k];
      (v == edge.first ? a : v == edge.second ? b : far) = triangle->points[k];
    }
    const point along_edge = b - a, to_far = far - a;
    const double length = std::sqrt(dot(along_edge, along_edge));
    const point n = cross(along_edge, to_far);
    const double height = std::sqrt(dot(n, n)) / length;
    const double foot = dot(to_far, along_edge) / (length * length);
    radians += std::sqrt(3.0) * rounding * (1 + std::abs(foot) + std::abs(1 - foot)) / height;
  }
  return radians * 57.295779513082320876798;
}

// What the analysis here expects of an edge between two triangles of one colour: its
// crease in degrees from the triangles' normals, one turned round when both run the same way;
// a crease above the limit by no more than rounding can have turned it counts as at it.
char expected_line(const shape_line& t, const shape_line& s, const edge_key& edge, bool same_way,
                   double limit, double rounding) {
  flatness ft = flatness_of(t.points), fs = flatness_of(s.points);
  if (!ft.clearly_not_flat() || !fs.clearly_not_flat()) return '?';
  point n = cross(t.points[1] - t.points[0], t.points[2] - t.points[0]);
  point m = cross(s.points[1] - s.points[0], s.points[2] - s.points[0]);
  n = {n.x / ft.twice_area, n.y / ft.twice_area, n.z / ft.twice_area};
  m = {m.x / fs.twice_area, m.y / fs.twice_area, m.z / fs.twice_area};
  if (same_way) m = {-m.x, -m.y, -m.z};
  point c = cross(n, m);
  const double degrees = std::atan2(std::sqrt(dot(c, c)), dot(n, m)) * 57.295779513082320876798;
  const double edge_limit = limit + crease_uncertainty(t, s, edge, rounding);
  // Too close to a limit to tell from the stored normals' rounding: either line is right.
  if (!std::isfinite(edge_limit) || std::abs(degrees - edge_limit) < 1e-3 ||
      std::abs(degrees - 0.1) < 1e-3)
    return '?';
  return degrees <= 0.1 ? '-' : degrees > edge_limit ? '2' : '5';
}

// The angle in degrees between `a` and `b`.
double degrees_between(point a, point b) {
  const point c = cross(a, b);
  return std::atan2(std::sqrt(dot(c, c)), dot(a, b)) * 57.295779513082320876798;
}

// Whether a quad is one the library takes: every corner's angle above 0.025 and below 179.9
// degrees, and the normals at its four corners within 0.1 degree of each other (so it is flat,
// turns no corner inwards and does not cross itself), each within a little of the builder's
// rounding.
bool library_quad(const shape_line& quad) {
  const std::vector<point>& p = quad.points;
  point normal[4];
  for (int i = 0; i < 4; ++i) {
    const point next = p[(i + 1) % 4] - p[i], previous = p[(i + 3) % 4] - p[i];
    const double angle = degrees_between(next, previous);
    if (!(angle > 0.025 - 1e-6 && angle < 179.9 + 1e-6)) return false;
    normal[i] = cross(next, previous);
  }
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (!(degrees_between(normal[i], normal[j]) <= 0.1 + 1e-6)) return false;
  return true;
}

// Whether a part's triangle, of `colour` and `vertices` in order, is the input's:
// the same colour and vertices, or with the solids' colours not kept, in colour 16.
bool same_triangle(const shape_line& plain, std::string_view colour,
                   const std::vector<std::string>& vertices, bool solid_colours) {
  if (colour != (solid_colours ? plain.colour : "16")) return false;
  return plain.text.substr(2 + plain.colour.size()) ==
         " " + vertices[0] + " " + vertices[1] + " " + vertices[2];
}

// A triangle's smallest angle in degrees.
double smallest_angle(const std::vector<point>& p) {
  double smallest = 180;
  for (int i = 0; i < 3; ++i) {
    const point u = p[(i + 1) % 3] - p[i], w = p[(i + 2) % 3] - p[i];
    const point c = cross(u, w);
    smallest =
        std::min(smallest, std::atan2(std::sqrt(dot(c, c)), dot(u, w)) * 57.295779513082320876798);
  }
  return smallest;
}

// `unjoined` is the same part built without quads.
void check_part(const std::string& ldraw, const built& part, const built& unjoined,
                const part_options& options) {
  const ldraw_lines plain = read_lines(ldraw);
  const part_stats& stats = part.stats;
  const double limit = options.edge_angle;

  // The header, then the conversion's lines.
  const std::string header =
      "0 fuzz\n0 Name: fuzz.dat\n0 Author:\n0 !LDRAW_ORG Unofficial_Part\n0 !LICENSE " +
      std::string(default_license) + "\n" +
      (stats.certified ? "0 BFC CERTIFY CCW\n\n" : "0 BFC NOCERTIFY\n\n");
  fuzz::require(part.part.starts_with(header), "the part starts with its header", header,
                part.part.substr(0, header.size()));
  const ldraw_lines lines = read_lines(std::string_view(part.part).substr(header.size()));
  // Of headers with no triangle line between them, only the last.
  std::vector<std::string_view> solids;
  bool triangle_since_header = false;
  for (std::string_view line : split(ldraw, '\n')) {
    if (line.starts_with("3 ")) triangle_since_header = true;
    if (!line.starts_with("0 solid ")) continue;
    if (!solids.empty() && !triangle_since_header)
      solids.back() = line.substr(8);
    else
      solids.push_back(line.substr(8));
    triangle_since_header = false;
  }
  fuzz::require(lines.solids == solids, "the solid headers are the conversion's");
  const auto quads = static_cast<std::uint64_t>(
      std::count_if(lines.faces.begin(), lines.faces.end(),
                    [](const shape_line& face) { return face.type == '4'; }));
  fuzz::require(lines.faces.size() - quads == stats.triangles && quads == stats.quads &&
                    lines.edges.size() == stats.edge_lines &&
                    lines.conditionals.size() == stats.conditional_lines,
                "the counts are of the lines written");
  fuzz::require(options.quads || quads == 0, "no quads when they are not asked for");
  // A split at n junction vertices makes one triangle n + 1; a collapse takes two.
  fuzz::require(stats.triangles + 2 * stats.quads + stats.duplicate + stats.degenerate +
                        2 * stats.collapsed_slivers ==
                    plain.faces.size() + stats.split_t_junctions,
                "every triangle is written, within a quad or not, counted as dropped, split or "
                "collapsed");

  // Without splits or collapses, the triangles written are the input's in their order, some
  // perhaps wound the other way (only when a repair of the winding says so), a quad in the
  // place of the first of its two: three of its vertices in order, the fourth put in after one
  // of the first two. The other triangle closes the quad across the diagonal left; no line may
  // lie on that diagonal. With splits or collapses every vertex written is one of the input's,
  // and the triangles are the part's built without quads, a quad in the place of the first of
  // its two. No two triangles have the same vertices; a clearly flat one is dropped and any
  // other is written, or an earlier one with its vertices is.
  const bool reshaped = stats.split_t_junctions + stats.collapsed_slivers > 0;
  const bool rewound = stats.rewound + stats.turned_inside_out > 0;
  std::set<std::string> plain_vertices;
  for (const shape_line& t : plain.faces)
    plain_vertices.insert(t.vertices.begin(), t.vertices.end());
  std::vector<shape_line> triangles;
  std::set<edge_key> diagonals;
  // The part built without quads: which of its triangles a quad has taken as its second.
  const ldraw_lines apart =
      read_lines(std::string_view(unjoined.part).substr(unjoined.part.find("\n\n") + 2));
  std::vector<bool> taken(apart.faces.size());
  std::size_t next_apart = 0;
  std::set<std::multiset<std::string>> written;
  std::size_t next = 0;
  auto triangle_of = [](const shape_line& face, std::size_t a, std::size_t b, std::size_t c) {
    return shape_line{'3',
                      face.text,
                      face.colour,
                      {face.vertices[a], face.vertices[b], face.vertices[c]},
                      {face.points[a], face.points[b], face.points[c]}};
  };
  auto turned = [](std::vector<std::string> v) {
    std::swap(v[1], v[2]);
    return v;
  };
  for (const shape_line& face : lines.faces) {
    // The triangle that stands in the input's order: for a quad, the one left when its fourth
    // vertex (at 1, 2 or 3: firsts[out - 1]) is taken out.
    std::vector<shape_line> firsts;
    if (face.type == '3') {
      firsts.push_back(face);
    } else {
      fuzz::require(library_quad(face), "a quad is flat and convex within the library's limits", "",
                    face.text);
      firsts = {triangle_of(face, 0, 2, 3), triangle_of(face, 0, 1, 3), triangle_of(face, 0, 1, 2)};
    }
    std::size_t found = firsts.size() - 1;
    if (reshaped) {
      for (const std::string& v : face.vertices)
        fuzz::require(plain_vertices.contains(v), "repairs add no vertex", "", face.text);
      while (next_apart < apart.faces.size() && taken[next_apart]) ++next_apart;
      fuzz::require(next_apart < apart.faces.size(),
                    "a face stands for a triangle built without quads", "", face.text);
      taken[next_apart] = true;
      const shape_line& first = apart.faces[next_apart];
      for (found = 0; found < firsts.size(); ++found)
        if (firsts[found].vertices == first.vertices) break;
      fuzz::require(found < firsts.size(), "a face is its triangle built without quads", first.text,
                    face.text);
      if (face.type == '4') {
        // Its second triangle: a later one of the three vertices left.
        const std::size_t out = found + 1;
        const std::multiset<std::string> second = {face.vertices[out - 1], face.vertices[out],
                                                   face.vertices[(out + 1) % 4]};
        std::size_t i = next_apart + 1;
        while (i < apart.faces.size() && (taken[i] || vertex_set(apart.faces[i]) != second)) ++i;
        fuzz::require(i < apart.faces.size(), "a quad's second triangle is built without quads", "",
                      face.text);
        taken[i] = true;
      }
    } else {
      for (; next < plain.faces.size(); ++next) {
        for (found = 0; found < firsts.size(); ++found) {
          const std::vector<std::string>& v = firsts[found].vertices;
          if (same_triangle(plain.faces[next], face.colour, v, options.solid_colours) ||
              (rewound &&
               same_triangle(plain.faces[next], face.colour, turned(v), options.solid_colours)))
            break;
        }
        if (found < firsts.size()) break;
      }
      fuzz::require(next < plain.faces.size(), "triangles keep the input's order", "", face.text);
      ++next;
    }
    triangles.push_back(firsts[found]);
    if (face.type == '4') {
      // The fourth vertex at `out` closes the quad with its two neighbours.
      const std::size_t out = found + 1;
      triangles.push_back(triangle_of(face, out - 1, out, (out + 1) % 4));
      diagonals.insert(key_of(face.vertices[out - 1], face.vertices[(out + 1) % 4]));
    }
    for (std::size_t i = triangles.size() - (face.type == '4' ? 2 : 1); i < triangles.size(); ++i)
      fuzz::require(written.insert(vertex_set(triangles[i])).second,
                    "no two triangles share all vertices", "", face.text);
  }
  for (const shape_line& t : plain.faces) {
    if (reshaped) break;
    flatness f = flatness_of(t.points);
    if (f.clearly_flat())
      fuzz::require(!written.contains(vertex_set(t)), "a flat triangle is dropped", "", t.text);
    if (f.clearly_not_flat())
      fuzz::require(written.contains(vertex_set(t)), "a triangle with an area is kept", "", t.text);
  }
  for (const shape_line& t : triangles)
    fuzz::require(!flatness_of(t.points).clearly_flat(), "no flat triangle is written", "", t.text);

  // Slivers left: at least those written with an angle clearly under 0.025 degrees, at most
  // those not clearly above it; but a quad taken apart across the diagonal guessed (after a
  // split or a collapse) may have other triangles than the builder had.
  std::uint64_t clearly_slivers = 0, maybe_slivers = 0;
  for (const shape_line& t : triangles) {
    const double angle = smallest_angle(t.points);
    clearly_slivers += angle < 0.0249;
    maybe_slivers += !(angle > 0.0251);
  }
  if (!reshaped || stats.quads == 0)
    fuzz::require(clearly_slivers <= stats.slivers_left && stats.slivers_left <= maybe_slivers,
                  "the slivers left are those written", std::to_string(clearly_slivers),
                  std::to_string(stats.slivers_left));

  // Six times the enclosed volume, summed around the first vertex written as the builder sums
  // it; the sums may differ in rounding by far less than the size of their terms.
  double six_volume = 0, size = 0;
  auto six_volume_of = [&](const shape_line& t) {
    const point o = triangles[0].points[0];
    return dot(t.points[0] - o, cross(t.points[1] - o, t.points[2] - o));
  };
  for (const shape_line& t : triangles) six_volume += six_volume_of(t);
  for (const shape_line& t : plain.faces)
    if (!triangles.empty() && !flatness_of(t.points).clearly_flat())
      size += std::abs(six_volume_of(t));
  // An open surface's volume depends on the point it is summed around, which a collapse may
  // take out of the first triangle written.
  const bool same_origin = stats.collapsed_slivers == 0 || stats.open_edges == 0;
  if (same_origin && std::isfinite(six_volume) && std::isfinite(size))
    fuzz::require(std::abs(stats.volume - six_volume / 6) <= 1e-9 * size,
                  "the volume is that of the triangles written", number(six_volume / 6),
                  number(stats.volume));

  // Every edge of the written triangles, with the triangles that have it and whether each
  // runs from the lower vertex text to the higher.
  struct side {
    std::size_t triangle;
    bool ascending;
  };
  std::map<edge_key, std::vector<side>> edges;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const std::vector<std::string>& v = triangles[t].vertices;
    for (int k = 0; k < 3; ++k) {
      const std::string &a = v[k], &b = v[(k + 1) % 3];
      edges[key_of(a, b)].push_back({t, a < b});
    }
  }
  std::uint64_t open = 0, crowded = 0, inconsistent = 0;
  for (const auto& [edge, sides] : edges) {
    open += sides.size() == 1;
    crowded += sides.size() > 2;
    inconsistent += sides.size() == 2 && sides[0].ascending == sides[1].ascending;
  }
  fuzz::require(stats.open_edges == open && stats.crowded_edges == crowded &&
                    stats.inconsistent_edges == inconsistent,
                "the edge counts are those of the triangles written");
  fuzz::require(stats.certified == (stats.triangles + stats.quads > 0 &&
                                    open + crowded + inconsistent == 0 && stats.volume > 0),
                "certified exactly when closed, consistent and not inside out");

  // Each closed piece (triangles joined through edges of two, none of whose edges has one or
  // more than two) that can be wound consistently is, and encloses a positive volume.
  std::vector<std::vector<std::pair<std::size_t, bool>>> joined(triangles.size());
  std::vector<bool> on_open(triangles.size());
  for (const auto& entry : edges) {
    const std::vector<side>& sides = entry.second;
    if (sides.size() != 2) {
      for (const side& s : sides) on_open[s.triangle] = true;
      continue;
    }
    const bool same_way = sides[0].ascending == sides[1].ascending;
    joined[sides[0].triangle].push_back({sides[1].triangle, same_way});
    joined[sides[1].triangle].push_back({sides[0].triangle, same_way});
  }
  std::vector<int> turn(triangles.size(), -1);
  for (std::size_t first = 0; first < triangles.size(); ++first) {
    if (turn[first] >= 0) continue;
    std::vector<std::size_t> piece{first};
    turn[first] = 0;
    bool closed = true, orientable = true, consistent = true;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const std::size_t t = piece[i];
      closed = closed && !on_open[t];
      for (const auto& [s, same_way] : joined[t]) {
        consistent = consistent && !same_way;
        const int wanted = turn[t] ^ static_cast<int>(same_way);
        if (turn[s] < 0) {
          turn[s] = wanted;
          piece.push_back(s);
        } else {
          orientable = orientable && turn[s] == wanted;
        }
      }
    }
    if (!closed || !orientable) continue;
    fuzz::require(consistent, "a closed piece is wound consistently", "", triangles[first].text);
    double piece_volume = 0, piece_size = 0;
    for (std::size_t t : piece) {
      piece_volume += six_volume_of(triangles[t]);
      piece_size += std::abs(six_volume_of(triangles[t]));
    }
    if (std::isfinite(piece_volume) && std::isfinite(piece_size) &&
        std::abs(piece_volume) > 1e-9 * piece_size)
      fuzz::require(piece_volume > 0, "a closed piece is not inside out", "",
                    triangles[first].text);
  }

  // Each line lies on an edge of the triangles, one line an edge at most, and of the kind the
  // edge's triangles call for.
  std::set<edge_key> outlined;
  for (const std::vector<shape_line>* kind : {&lines.edges, &lines.conditionals}) {
    for (const shape_line& line : *kind) {
      const edge_key key = key_of(line.vertices[0], line.vertices[1]);
      auto found = edges.find(key);
      fuzz::require(found != edges.end(), "a line lies on an edge of the triangles", "", line.text);
      fuzz::require(outlined.emplace(key).second, "an edge has one line at most", "", line.text);
      const std::vector<side>& sides = found->second;
      if (line.type == '5') {
        fuzz::require(sides.size() == 2, "a conditional line's edge has two triangles", "",
                      line.text);
        auto other = [&](const side& s) {
          for (const std::string& v : triangles[s.triangle].vertices)
            if (v != line.vertices[0] && v != line.vertices[1]) return v;
          return std::string();
        };
        const std::string first = other(sides[0]), second = other(sides[1]);
        fuzz::require(key_of(line.vertices[2], line.vertices[3]) == key_of(first, second),
                      "a conditional line's control points are its triangles' other vertices", "",
                      line.text);
      }
    }
  }
  for (const auto& entry : edges) {
    // Named, not bound: clang 14 lets no lambda capture a structured binding.
    const edge_key& edge = entry.first;
    const std::vector<side>& sides = entry.second;
    char expected = '2';
    if (sides.size() == 2) {
      const shape_line& t = triangles[sides[0].triangle];
      const shape_line& s = triangles[sides[1].triangle];
      if (diagonals.contains(edge))
        expected = '-';
      else if (t.colour == s.colour)
        expected = expected_line(t, s, edge, sides[0].ascending == sides[1].ascending, limit,
                                 0.5 * std::pow(10.0, -options.decimals));
    }
    if (expected == '?') continue;
    char got = '-';
    if (outlined.contains(edge)) {
      auto on = [&](const std::vector<shape_line>& kind) {
        return std::any_of(kind.begin(), kind.end(), [&](const shape_line& l) {
          return key_of(l.vertices[0], l.vertices[1]) == edge;
        });
      };
      got = on(lines.edges) ? '2' : on(lines.conditionals) ? '5' : '?';
    }
    fuzz::require(got == expected, "each edge gets the line its crease and colours call for",
                  std::string(1, expected),
                  std::string(1, got) + " on " + edge.first + " / " + edge.second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::reader in(data, size);
  const std::uint8_t mode = in.byte();
  const std::size_t piece = 1 + in.byte() % 64;
  const double limits[8] = {30, 0, 45, 60, 90, 180, 10, 120};
  const double limit = limits[in.byte() % 8];
  const int decimals = mode / 8 % 8 < 7 ? mode / 8 % 8 : 3;
  const std::string stl = mode % 2 ? grid_stl(in) : std::string(in.rest());

  reference_lines reference(decimals);
  chunked_source input(stl, stl.size() + 1);
  convert_stats stats;
  if (read_stl(input, stl.size(), static_cast<triangle_sink&>(reference), stats, {.colour = 16}) !=
      convert_status::ok)
    return 0;
  const std::string& ldraw = reference.text;
  const part_options options{.name = "fuzz.dat",
                             .decimals = decimals,
                             .quads = (mode & 4) == 0,
                             .solid_colours = (mode & 2) != 0,
                             .edge_angle = limit};
  const built whole = build(stl, stl.size() + 1, options);
  const built pieces = build(stl, piece, options);
  fuzz::require(pieces.part == whole.part, "the part does not depend on how its input arrives",
                whole.part, pieces.part);
  part_options without_quads = options;
  without_quads.quads = false;
  const built unjoined = options.quads ? build(stl, stl.size() + 1, without_quads) : whole;
  check_part(ldraw, whole, unjoined, options);
  return 0;
}
