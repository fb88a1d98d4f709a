// The mesh of a part as its phases share it: the vertices kept (their rounded coordinates, then
// their texts), the triangles, the solid headers, the enclosed volume. Private to the part
// builder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/compat.hpp"
#include "facetor/convert.hpp"
#include "part/part_builder.hpp"
#include "part/vertex_store.hpp"

namespace facetor {

// --- Geometry --------------------------------------------------------------------------------

struct point {
  double x, y, z;
};
inline point operator-(point a, point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline point cross(point a, point b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(point a, point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// An angle in degrees that others are compared with, and its cosine and sine. They need be
// close only to far below 1e-9: they come from the series of half the angle, and the double
// angle, as the maths library's own would add the pages of its tables to every run.
struct angle_limit {
  double degrees;
  double cos;
  double sin;
};
constexpr double degrees_per_radian = 57.295779513082320876798;
constexpr angle_limit limit_of(double degrees) {
  const double half = degrees / degrees_per_radian / 2;
  double cos_half = 0, sin_half = 0, term = 1;
  for (int n = 0; n < 40; ++n) {
    (n % 2 == 0 ? cos_half : sin_half) += (n % 4 < 2 ? term : -term);
    term *= half / (n + 1);
  }
  return {degrees, cos_half * cos_half - sin_half * sin_half, 2 * sin_half * cos_half};
}

// Two to the power `exponent`, from -1022 to 1023.
inline double power_of_two(int exponent) {
  return compat::bit_cast<double>(static_cast<std::uint64_t>(1023 + exponent) << 52);
}
// `a` times two to the power `exponent` (-2044 to 2046), in two steps: the widest exponents
// have no power of two of their own. (A multiplication, where the library's ldexp is a call.)
inline point scaled(point a, int exponent) {
  const double half = power_of_two(exponent / 2), rest = power_of_two(exponent - exponent / 2);
  return {a.x * half * rest, a.y * half * rest, a.z * half * rest};
}
// The power of two that brings the largest magnitude of `values` to between 1 and 2; 0 when
// they are all zero, or one is infinite.
inline int unit_exponent(std::span<const double> values) {
  double largest = 0;
  for (double v : values) largest = std::max(largest, std::abs(v));
  if (!(largest > 0) || !std::isfinite(largest)) return 0;
  const int biased = static_cast<int>(compat::bit_cast<std::uint64_t>(largest) >> 52);
  return biased > 0 ? 1023 - biased : -std::ilogb(largest);
}

// Whether every one of `values` is within 2^64 of zero (none is NaN or infinite). The geometry
// here brings its values near unit size before multiplying them, so that meshes near 1e-300
// or 1e300 work too; rounded coordinates of ordinary size, which differ by at least 10^-6 where
// they differ, stay far from both ends of a double's range in every product, and there that
// scaling, by powers of two, changes no bit of any result. It is left out for them.
inline bool ordinary_size(std::span<const double> values) {
  bool ordinary = true;
  for (double v : values) ordinary &= std::abs(v) <= 0x1p64;
  return ordinary;
}
inline bool ordinary_size(std::span<const point> points) {
  bool ordinary = true;
  for (const point& p : points)
    ordinary &= std::abs(p.x) <= 0x1p64 && std::abs(p.y) <= 0x1p64 && std::abs(p.z) <= 0x1p64;
  return ordinary;
}

// The parts library's smallest angle in a triangle, 0.025 degrees, as the square of its sine.
constexpr double sliver_radians = 0.025 / degrees_per_radian;
constexpr double sliver_sine =
    sliver_radians - sliver_radians * sliver_radians * sliver_radians / 6;
constexpr double sliver_sine2 = sliver_sine * sliver_sine;

// Half a unit of the last of `decimals` places.
inline double rounding_of(int decimals) {
  double unit = 1;
  for (int i = 0; i < decimals; ++i) unit /= 10;
  for (int i = 0; i > decimals; --i) unit *= 10;
  return unit / 2;
}

// A sum of terms of any size, kept as a value times a power of two: each term comes scaled
// near unit size with the power that undoes it, so that volumes of meshes near 1e-300 or
// 1e300 neither vanish nor overflow. Powers of two scale every result exactly, so for a mesh
// of ordinary size the sum is the plain sum's, bit for bit.
class scaled_sum {
 public:
  // Adds term * 2^power.
  void add(double term, int power) {
    if (value_ == 0) {
      value_ = term;
      power_ = power;
      return;
    }
    if (power > power_) {
      value_ = times_power_of_two(value_, power_ - power);
      power_ = power;
    }
    value_ += times_power_of_two(term, power - power_);
  }
  // The sum divided by `divisor`, as a double: when it is too small for one, the smallest of
  // its sign; when too large, infinite.
  double divided(double divisor) const {
    const double total = times_power_of_two(value_ / divisor, power_);
    return total == 0 && value_ != 0
               ? std::copysign(std::numeric_limits<double>::denorm_min(), value_)
               : total;
  }

 private:
  static double times_power_of_two(double x, int exponent) {
    for (; exponent > 1023; exponent -= 1023) x *= power_of_two(1023);
    for (; exponent < -1022; exponent += 1022) {
      x *= power_of_two(-1022);
      if (x == 0) return x;
    }
    return x * power_of_two(exponent);
  }

  double value_ = 0;
  int power_ = 0;
};

// Six times the signed volume of the tetrahedron of a triangle's corners and `origin`, added
// to `sum` (subtracted with `sign` -1), the corners brought near unit size first where they
// are not of ordinary size.
void add_scaled_volume(scaled_sum& sum, const point (&d)[3], double sign);
inline void add_volume(scaled_sum& sum, const point (&p)[3], point origin, double sign = 1) {
  const point d[3] = {p[0] - origin, p[1] - origin, p[2] - origin};
  const double all[9] = {d[0].x, d[0].y, d[0].z, d[1].x, d[1].y, d[1].z, d[2].x, d[2].y, d[2].z};
  if (ordinary_size(all))
    sum.add(sign * dot(d[0], cross(d[1], d[2])), 0);
  else
    add_scaled_volume(sum, d, sign);
}

// --- The mesh --------------------------------------------------------------------------------

constexpr std::uint32_t no_index = std::numeric_limits<std::uint32_t>::max();

// 32 bytes, a power of two: a block of them fills whole huge pages, and none straddles two
// cache lines.
struct alignas(32) triangle {
  std::uint32_t v[3];  // vertex numbers, in the order written
  float normal[3];     // unit normal, for crease angles
  std::uint16_t colour;
  std::uint8_t lines;  // the edge_line of each edge it has first, two bits each
  std::uint8_t quad;   // 1 + k when it is the first of a quad across edge k, quad_second when
                       // it is written within an earlier triangle's quad, else 0
};

// The mark of a triangle written within the quad of an earlier one.
constexpr std::uint8_t quad_second = 4;

// The colour of a triangle found to be a duplicate once the input is read.
constexpr std::uint16_t dropped = 0xFFFF;

// What one edge gets.
enum edge_line : std::uint8_t { no_line = 0, edge_line_2 = 1, conditional_line_5 = 2 };

// A solid header, written before the triangle numbered `before`.
struct solid_header {
  std::uint32_t before;
  std::string name;
};

struct part_mesh {
  block_vector<point> points;        // each vertex's coordinates, rounded to the part's decimals
  block_vector<triangle> triangles;  // those kept
  text_store texts;                  // each vertex's text, made once the geometry is settled
  block_vector<std::uint32_t> vertex_texts;  // and its position
  std::vector<solid_header> solids;
  bool has_origin = false;
  point origin{};         // the first vertex kept: volumes are summed around it
  scaled_sum six_volume;  // six times the enclosed volume
  std::uint64_t degenerate = 0;
  std::uint64_t slivers = 0;  // triangles taken in with an angle under 0.025 degrees
  std::uint64_t seed = 0;     // this run's seed for the hashes: nothing written depends on it

  // A vertex's text as a line holds it: a blank before each coordinate.
  std::string_view text(std::uint32_t v) const { return texts.text(vertex_texts[v]); }
  // Copies a vertex's text to `out`, which has room for max_vertex_text + copy_piece bytes;
  // returns the end of the copy.
  char* put_text(std::uint32_t v, char* out) const {
    const std::string_view t = text(v);
    return copy_text(out, t.data(), t.size());
  }
};

// --- The phases ------------------------------------------------------------------------------

// Cleaning (cleaning.cpp). What a triangle's shape is: whether it has an area to speak of
// (else it has two equal vertices, three on one line, or a coordinate that is not finite, and
// is dropped as it comes), and whether one of its angles may be under the parts library's
// limit of 0.025 degrees (sliver_edge() tells). Its unit normal goes to `normal` when it has
// an area.
struct facet_shape {
  bool has_area;
  bool thin;
};
facet_shape shape_of(const point (&p)[3], float (&normal)[3]);
// Marks every triangle with the vertices of an earlier one as dropped, takes its volume back
// out, and returns how many there were. Triangles dropped already are passed over.
std::uint64_t drop_duplicates(part_mesh& mesh);
// Whether, by the edges' links (below), a triangle may have the vertices of another: only when
// one shares each of its edges with one same other triangle, or an edge has more than two.
bool may_repeat(const block_vector<triangle>& triangles, std::span<const std::uint32_t> links);
// The corner whose edge (from v[k] to v[k + 1]) is the shortest of the triangle of `p` when it
// has an angle under the parts library's limit; -1 when it has none (slivers.cpp).
int sliver_edge(const point (&p)[3]);

// Edges and lines (edges.cpp). A corner is 3 t + k, the edge from v[k] to v[(k + 1) % 3] of
// triangle t. The edges are paired, through the corners at each edge's lower vertex, into one
// link a corner: the other triangle's corner + 1 when the edge has two triangles; 0 when it
// has one (an open edge), or the triangle is dropped; on an edge of more than two triangles,
// crowded_first at the corner of the first of them and crowded at the others. An edge with
// two triangles belongs to the corner of the earlier one: its line is noted there.
constexpr std::uint32_t crowded = no_index;
constexpr std::uint32_t crowded_first = no_index - 1;
// Whether a link leads to another triangle's corner.
inline bool is_partner(std::uint32_t link) { return link != 0 && link < crowded_first; }
// What pairing found: the links, and the edges of each kind, as the triangles are wound.
struct edge_pairs {
  page_array<std::uint32_t> links;
  std::uint64_t open = 0;      // edges of one triangle
  std::uint64_t same_way = 0;  // edges of two triangles that run along it the same way
  std::uint64_t crowded = 0;   // edges of more than two triangles
  std::uint64_t pieces = 0;    // of the triangles kept, joined through edges of two
};
edge_pairs pair_edges(const block_vector<triangle>& triangles, std::size_t vertices);
// Notes each edge's line at the first triangle that has it (triangle::lines) and a
// conditional line's fourth vertex at its corner; returns the counts of edge and conditional
// lines.
struct line_counts {
  std::uint64_t edge = 0;
  std::uint64_t conditional = 0;
};
// A crease within what rounding to `decimals` places can move it of `edge_angle` gets a
// conditional line; an edge inside a quad gets none.
line_counts choose_lines(part_mesh& mesh, std::span<const std::uint32_t> links, double edge_angle,
                         int decimals, page_array<std::uint32_t>& fourth_vertices);

// Repairs (junctions.cpp, slivers.cpp, winding.cpp), between pairing and lines. Splits each
// triangle whose open edge a path of other open edges runs along, through the vertices on it
// within `tolerance`; at most one edge a triangle: pair again and call again while it splits.
// Where there are open edges it frees `links` once it knows them, for the search to take their
// memory: pair again whenever they come back empty. Returns the vertices split at.
std::uint64_t split_t_junctions(part_mesh& mesh, page_array<std::uint32_t>& links,
                                double tolerance);
// Collapses the shortest edge of each triangle with an angle under 0.025 degrees where the
// surface stays closed and nothing turns over; the edges need pairing again after any.
struct sliver_counts {
  std::uint64_t collapsed = 0;  // edges collapsed, each taking its two triangles
  std::uint64_t left = 0;       // slivers that could not be
};
sliver_counts collapse_slivers(part_mesh& mesh);
// Winds each closed piece (triangles joined through edges of two) consistently and outside
// out, keeping `pairs` true to the new windings; the volume needs summing again after any.
struct winding_counts {
  std::uint64_t rewound = 0;            // triangles turned to agree with their piece
  std::uint64_t turned_inside_out = 0;  // pieces whose every triangle was turned
};
winding_counts repair_winding(part_mesh& mesh, edge_pairs& pairs);
// Six times the volume the triangles kept enclose, summed again after repairs.
scaled_sum six_volume_of(const part_mesh& mesh);

// The certificate (certificate.cpp): the open, inconsistently wound and crowded edges that
// `pairs` counted go into `stats`, with the volume, and say whether the part is certified.
void check_certificate(const part_mesh& mesh, const edge_pairs& pairs, part_stats& stats);

// Quads (quads.cpp): joins pairs of triangles of one colour that lie in one plane and form a
// convex quadrilateral (triangle::quad), the second's far vertex kept at the first's corner of
// their shared edge in `far_vertices`, every other entry left 0; returns how many quads there
// are. Needs the coordinates.
std::uint64_t pair_quads(part_mesh& mesh, std::span<const std::uint32_t> links,
                         page_array<std::uint32_t>& far_vertices);

// Texts (texts.cpp): moves the part as `origin` asks, then writes each vertex's coordinates as
// text, giving back the coordinates' memory as it goes (they are read no more); false when the
// texts outgrow what their positions can number.
bool write_vertex_texts(part_mesh& mesh, part_origin origin, int decimals);

// Writing (writing.cpp): the header, the triangles and quads with their solid headers, then
// the edge and conditional lines; false when a write failed. A corner's entry of
// `fourth_vertices` is a conditional line's fourth vertex, or a quad's far vertex.
bool write_lines(const part_mesh& mesh, std::span<const std::uint32_t> fourth_vertices,
                 const part_options& options, const part_stats& stats, byte_sink& out);

}  // namespace facetor
