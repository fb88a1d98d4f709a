// Edges and lines: each edge's triangles paired through a hash of its two vertices, and the
// line that each edge gets from the crease between its two triangles.
#include <algorithm>
#include <bit>
#include <cmath>

#include "part/mesh.hpp"

namespace facetor {

namespace {

// Below this crease, in degrees, two faces count as one plane: no line.
constexpr double coplanar_angle = 0.1;
// Coordinates written to five or six significant digits move a facet's normal by up to about
// 0.003 degree; crease angles this close to the limit count as at most the limit, so that the
// sides of a 12-gon at 30 degrees all get the same kind of line.
constexpr double angle_tolerance = 0.01;

constexpr double degrees_per_radian = 57.295779513082320876798;

// The crease between two facets, from their unit normals: the length of their cross product
// and their dot product, the sine and cosine of the angle between them. One normal turns round
// when the two run the same way along the edge, as one of them is then wound the wrong way.
struct crease {
  double across;
  double along;
};

crease crease_between(const triangle& t, const triangle& s, bool same_way) {
  point n{t.normal[0], t.normal[1], t.normal[2]};
  point m{s.normal[0], s.normal[1], s.normal[2]};
  if (same_way) m = {-m.x, -m.y, -m.z};
  point c = cross(n, m);
  return {std::sqrt(dot(c, c)), dot(n, m)};
}

// An angle in degrees that creases are compared with, and its cosine and sine.
struct crease_limit {
  double degrees;
  double cos;
  double sin;
};

// The limit's cosine and sine need be close only to far below 1e-9: they come from the series
// of half the angle, and the double angle, as the maths library's own would add the pages of its
// tables to every run that has a crease.
crease_limit limit_of(double degrees) {
  const double half = degrees / degrees_per_radian / 2;
  double cos_half = 0, sin_half = 0, term = 1;
  for (int n = 0; n < 40; ++n) {
    (n % 2 == 0 ? cos_half : sin_half) += (n % 4 < 2 ? term : -term);
    term *= half / (n + 1);
  }
  return {degrees, cos_half * cos_half - sin_half * sin_half, 2 * sin_half * cos_half};
}

// Whether the crease's angle in degrees is above the limit. The sign of across * cos - along *
// sin, the sine of the angle less the limit, says so at once, unless the two are within about
// 1e-9 radian (or the limit is not between 0 and 180 degrees): then the angle itself, by atan2,
// which keeps small angles accurate where acos of a dot product near 1 does not.
bool sharper(const crease& c, const crease_limit& limit) {
  if (limit.degrees > 0 && limit.degrees < 180) {
    double side = c.across * limit.cos - c.along * limit.sin;
    double margin = 1e-9 * (c.across + std::abs(c.along));
    if (side > margin) return true;
    if (side < -margin) return false;
  }
  return std::atan2(c.across, c.along) * degrees_per_radian > limit.degrees;
}

}  // namespace

// The slots of every edge of the triangles kept, in no order; the table starts at the size that
// the edges of `vertices` vertices likely need, so that it seldom grows (growing holds the old
// table and the new one at once), and doubles at three quarters full.
page_array<edge_slot> pair_edges(const block_vector<triangle>& triangles, std::size_t vertices,
                                 std::uint64_t seed) {
  // A closed surface of genus g has V + T - 2 + 2g edges; triangles that share no edge have 3 T.
  const std::size_t likely_edges = std::min(3 * triangles.size(), vertices + triangles.size());
  page_array<edge_slot> slots(std::max<std::size_t>(1024, std::bit_ceil(likely_edges * 4 / 3 + 1)),
                              true, true);
  std::size_t filled = 0;
  auto slot_of = [&seed](std::uint32_t low, std::uint32_t high, std::size_t mask) {
    return static_cast<std::size_t>(mix(mix(std::uint64_t{low} << 32 | high) ^ seed) & mask);
  };
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    const triangle& tri = triangles[t];
    if (tri.colour == dropped) continue;
    for (std::uint32_t k = 0; k < 3; ++k) {
      if ((filled + 1) * 4 > slots.size() * 3) {
        page_array<edge_slot> old = std::move(slots);
        slots = page_array<edge_slot>(old.size() * 2, true, true);
        for (const edge_slot& e : old.span()) {
          if (e.first == 0) continue;
          std::size_t i = slot_of(e.low, e.high, slots.size() - 1);
          while (slots[i].first != 0) i = (i + 1) & (slots.size() - 1);
          slots[i] = e;
        }
      }
      std::uint32_t a = tri.v[k], b = tri.v[(k + 1) % 3];
      std::uint32_t low = std::min(a, b), high = std::max(a, b);
      std::size_t i = slot_of(low, high, slots.size() - 1);
      while (slots[i].first != 0 && (slots[i].low != low || slots[i].high != high))
        i = (i + 1) & (slots.size() - 1);
      edge_slot& e = slots[i];
      const std::uint32_t corner = 3 * t + k + 1;
      if (e.first == 0) {
        e = {low, high, corner, 0};
        ++filled;
      } else {
        e.second = e.second == 0 ? corner : crowded;
      }
    }
  }
  return slots;
}

line_counts choose_lines(part_mesh& mesh, std::span<const edge_slot> edges, double edge_angle,
                         page_array<std::uint32_t>& fourth_vertices) {
  block_vector<triangle>& triangles = mesh.triangles;
  const crease_limit edge_limit = limit_of(edge_angle + angle_tolerance);
  const crease_limit coplanar_limit = limit_of(coplanar_angle);
  line_counts counts;
  for (const edge_slot& e : edges) {
    if (e.first == 0) continue;
    const std::uint32_t t = (e.first - 1) / 3, k = (e.first - 1) % 3;
    triangle& tri = triangles[t];
    edge_line line = edge_line_2;
    if (e.second != 0 && e.second != crowded) {
      const std::uint32_t s = (e.second - 1) / 3, ks = (e.second - 1) % 3;
      const triangle& other = triangles[s];
      if (other.colour == tri.colour) {
        // Running the same way along the edge, one of the two is wound the wrong way.
        const bool same_way = other.v[ks] == tri.v[k];
        crease c = crease_between(tri, other, same_way);
        // Nearly flat is no line whatever the edge angle, even one below the flat limit.
        line = !sharper(c, coplanar_limit) ? no_line
               : sharper(c, edge_limit)    ? edge_line_2
                                           : conditional_line_5;
      }
      if (line == conditional_line_5)
        fourth_vertices[std::size_t{t} * 3 + k] = other.v[(ks + 2) % 3];
    }
    tri.lines |= static_cast<std::uint8_t>(line << (2 * k));
    counts.edge += line == edge_line_2;
    counts.conditional += line == conditional_line_5;
  }
  return counts;
}

}  // namespace facetor
