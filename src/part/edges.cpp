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

// Whether the crease's angle in degrees is above the limit. The sign of across * cos - along *
// sin, the sine of the angle less the limit, says so at once, unless the two are within about
// 1e-9 radian (or the limit is not between 0 and 180 degrees): then the angle itself, by atan2,
// which keeps small angles accurate where acos of a dot product near 1 does not.
bool sharper(const crease& c, const angle_limit& limit) {
  if (limit.degrees > 0 && limit.degrees < 180) {
    double side = c.across * limit.cos - c.along * limit.sin;
    double margin = 1e-9 * (c.across + std::abs(c.along));
    if (side > margin) return true;
    if (side < -margin) return false;
  }
  return std::atan2(c.across, c.along) * degrees_per_radian > limit.degrees;
}

// How far, in radians, rounding each coordinate by up to `rounding` can turn the crease on the
// edge from `a` to `b` between the triangles with far vertices `c` and `d`. Moving a triangle's
// vertices off its plane by e_a, e_b, e_c (each at most sqrt(3) * rounding) turns it about the
// edge by (e_c - (1 - t) e_a - t e_b) / h, to first order, at most (1 + |1 - t| + |t|)
// sqrt(3) rounding / h, where h is the far vertex's height over the edge and t where its foot
// falls along it; turns about other axes move the crease only to second order. The crease
// moves by at most the sum of both triangles' turns.
double crease_uncertainty(point a, point b, point c, point d, double rounding) {
  double sum = 0;
  for (point far : {c, d}) {
    // Brought near unit size first, so that no mesh is too small or too large for the
    // products; the height is scaled back after.
    point e = b - a, w = far - a;
    const double sides[6] = {e.x, e.y, e.z, w.x, w.y, w.z};
    const int to_unit = unit_exponent(sides);
    e = scaled(e, to_unit);
    w = scaled(w, to_unit);
    const point n = cross(e, w);
    const double length_squared = dot(e, e), along = dot(w, e) / length_squared;
    const double height = std::sqrt(dot(n, n) / length_squared);
    // The rounding taken in first, so that none (zero) gives none whatever the scale.
    sum += std::ldexp(rounding * (1 + std::abs(along) + std::abs(1 - along)) / height, to_unit);
  }
  return std::sqrt(3.0) * sum;
}

// The hash of the edge between `a` and `b`, whichever way it runs: its low bits choose where
// its search starts, its upper half is kept in its slot.
std::uint64_t edge_hash(std::uint32_t a, std::uint32_t b, std::uint64_t seed) {
  const std::uint64_t low = std::min(a, b), high = std::max(a, b);
  return mix(mix(low << 32 | high) ^ seed);
}

// An edge seen: the upper half of its hash, and the corner + 1 of the first triangle that has
// it (0: an empty slot), whose vertices are the edge's; a probe reads them only when the hashes
// agree. What more triangles the edge has is kept in the links.
struct edge_slot {
  std::uint32_t tag, first;
};

// Edges are looked up a batch of triangles at a time, their slots loaded into the caches
// first: a large mesh's table is far larger than the caches, and the loads then wait side by
// side instead of one after another.
constexpr std::uint32_t batch = 16;

// The pieces that triangles joined through shared edges make, by union-find with path
// halving: a triangle's entry is 0 when it leads a piece, else the triangle it leads to + 1.
class pieces {
 public:
  explicit pieces(std::size_t triangles) : up_(triangles) {}
  // Joins the pieces of triangles `a` and `b`; false when they are one piece already.
  bool join(std::uint32_t a, std::uint32_t b) {
    a = leader(a);
    b = leader(b);
    if (a == b) return false;
    up_[std::max(a, b)] = std::min(a, b) + 1;
    return true;
  }

 private:
  std::uint32_t leader(std::uint32_t t) {
    while (up_[t] != 0) {
      std::uint32_t up = up_[t] - 1;
      if (up_[up] != 0) {
        up_[t] = up_[up];
        up = up_[up] - 1;
      }
      t = up;
    }
    return t;
  }
  page_array<std::uint32_t> up_;
};

}  // namespace

// The table starts at the size that the edges of `vertices` vertices likely need, so that it
// seldom grows (growing holds the old table and the new one at once), and doubles at three
// quarters full; it is gone once the edges are paired.
edge_pairs pair_edges(const block_vector<triangle>& triangles, std::size_t vertices,
                      std::uint64_t seed) {
  edge_pairs pairs{page_array<std::uint32_t>(3 * triangles.size())};
  page_array<std::uint32_t>& links = pairs.links;
  // A closed surface of genus g has V + T - 2 + 2g edges; triangles that share no edge have 3 T.
  const std::size_t likely_edges = std::min(3 * triangles.size(), vertices + triangles.size());
  page_array<edge_slot> slots(std::max<std::size_t>(1024, std::bit_ceil(likely_edges * 4 / 3 + 1)),
                              true, true);
  std::size_t filled = 0;
  // The edge of corner + 1 `first`, as its triangle runs along it.
  auto edge_of = [&triangles](std::uint32_t first, std::uint32_t& from, std::uint32_t& to) {
    const triangle& tri = triangles[(first - 1) / 3];
    const std::uint32_t k = (first - 1) % 3;
    from = tri.v[k];
    to = tri.v[(k + 1) % 3];
  };
  auto grow = [&] {
    page_array<edge_slot> old = std::move(slots);
    slots = page_array<edge_slot>(old.size() * 2, true, true);
    for (const edge_slot& e : old.span()) {
      if (e.first == 0) continue;
      std::uint32_t from, to;
      edge_of(e.first, from, to);
      std::size_t i = edge_hash(from, to, seed) & (slots.size() - 1);
      while (slots[i].first != 0) i = (i + 1) & (slots.size() - 1);
      slots[i] = e;
    }
  };
  class pieces joined(triangles.size());
  std::uint64_t kept = 0, joins = 0, paired = 0;
  // A corner of an edge seen before, running along it the same way as its first triangle or
  // not: the second triangle is linked with the first, a third makes the edge crowded.
  auto link = [&](std::uint32_t first, std::uint32_t corner, bool same_way) {
    const std::uint32_t before = links[first];
    if (before == 0) {
      links[first] = corner + 1;
      links[corner] = first + 1;
      ++paired;
      pairs.same_way += same_way;
      joins += joined.join(first / 3, corner / 3);
      return;
    }
    if (is_partner(before)) {
      links[first] = crowded_first;
      links[before - 1] = crowded;
      ++pairs.crowded;
      const triangle& second = triangles[(before - 1) / 3];
      pairs.same_way -= second.v[(before - 1) % 3] == triangles[first / 3].v[first % 3];
    }
    links[corner] = crowded;
  };
  std::uint64_t hashes[3 * batch];
  const auto count = static_cast<std::uint32_t>(triangles.size());
  for (std::uint32_t begin = 0; begin < count; begin += batch) {
    const std::uint32_t end = std::min(count, begin + batch);
    if ((filled + 3 * batch) * 4 > slots.size() * 3) grow();
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t t = begin; t < end; ++t) {
      const triangle& tri = triangles[t];
      for (std::uint32_t k = 0; k < 3; ++k) {
        std::uint64_t& h = hashes[3 * (t - begin) + k];
        h = edge_hash(tri.v[k], tri.v[(k + 1) % 3], seed);
        load_early(&slots[h & mask]);
      }
    }
    for (std::uint32_t t = begin; t < end; ++t) {
      const triangle& tri = triangles[t];
      if (tri.colour == dropped) continue;
      ++kept;
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t a = tri.v[k], b = tri.v[(k + 1) % 3];
        const std::uint64_t h = hashes[3 * (t - begin) + k];
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        std::size_t i = h & mask;
        std::uint32_t from = 0, to = 0;
        for (;; i = (i + 1) & mask) {
          const edge_slot& e = slots[i];
          if (e.first == 0) break;
          if (e.tag != tag) continue;
          edge_of(e.first, from, to);
          if ((from == a && to == b) || (from == b && to == a)) break;
        }
        edge_slot& e = slots[i];
        const std::uint32_t corner = 3 * t + k;
        if (e.first == 0) {
          e = {tag, corner + 1};
          ++filled;
        } else {
          link(e.first - 1, corner, from == a);
        }
      }
    }
  }
  pairs.open = filled - paired;
  pairs.pieces = kept - joins;
  return pairs;
}

line_counts choose_lines(part_mesh& mesh, std::span<const std::uint32_t> links, double edge_angle,
                         int decimals, page_array<std::uint32_t>& fourth_vertices) {
  block_vector<triangle>& triangles = mesh.triangles;
  const angle_limit edge_limit = limit_of(edge_angle);
  const angle_limit coplanar_limit = limit_of(coplanar_angle);
  const double rounding = rounding_of(decimals);
  line_counts counts;
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    triangle& tri = triangles[t];
    if (tri.colour == dropped) continue;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t link = links[std::size_t{t} * 3 + k];
      // Each edge once, at the corner it belongs to; the first triangle of a quad has its
      // shared edge first, and the quad hides that edge.
      if (link == crowded || (is_partner(link) && (link - 1) / 3 < t) || tri.quad == k + 1)
        continue;
      edge_line line = edge_line_2;
      if (is_partner(link)) {
        const std::uint32_t s = (link - 1) / 3, ks = (link - 1) % 3;
        const triangle& other = triangles[s];
        if (other.colour == tri.colour) {
          // Running the same way along the edge, one of the two is wound the wrong way.
          const bool same_way = other.v[ks] == tri.v[k];
          crease c = crease_between(tri, other, same_way);
          // Nearly flat is no line whatever the edge angle, even one below the flat limit. A
          // crease sharper than the limit by no more than the rounding can have turned it
          // counts as at the limit, so that the facets of one ring get one kind of line.
          if (!sharper(c, coplanar_limit)) {
            line = no_line;
          } else if (!sharper(c, edge_limit)) {
            line = conditional_line_5;
          } else {
            const double uncertainty = crease_uncertainty(
                mesh.points[tri.v[k]], mesh.points[tri.v[(k + 1) % 3]],
                mesh.points[tri.v[(k + 2) % 3]], mesh.points[other.v[(ks + 2) % 3]], rounding);
            const double degrees = std::atan2(c.across, c.along) * degrees_per_radian;
            line = degrees > edge_angle + uncertainty * degrees_per_radian ? edge_line_2
                                                                           : conditional_line_5;
          }
        }
        if (line == conditional_line_5)
          fourth_vertices[std::size_t{t} * 3 + k] = other.v[(ks + 2) % 3];
      }
      tri.lines |= static_cast<std::uint8_t>(line << (2 * k));
      counts.edge += line == edge_line_2;
      counts.conditional += line == conditional_line_5;
    }
  }
  return counts;
}

}  // namespace facetor
