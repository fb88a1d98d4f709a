// Edges and lines: each edge's triangles paired through the corners at its lower vertex, and
// the line that each edge gets from the crease between its two triangles.
#include <algorithm>
#include <cmath>
#include <vector>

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

// The pieces that triangles joined through shared edges make, by union-find with path
// halving: a triangle's entry is 0 when it leads a piece, else the triangle it leads to + 1.
class union_find {
 public:
  explicit union_find(std::size_t triangles) : up_(triangles) {}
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

// Each edge is found among the corners whose edge starts or ends at its lower vertex: first a
// list of them is made for each vertex, through the links (each entry then the next corner of
// its list + 1), then each list is sorted by the edges' other vertex, which puts the triangles
// of one edge side by side, in their order. A vertex of a real mesh has a handful of such
// corners, near each other in the arrays; a vertex with n costs n log n (a fan's apex), and
// nothing crafted can make that more. No table larger than the caches is searched at random.
edge_pairs pair_edges(const block_vector<triangle>& triangles, std::size_t vertices) {
  edge_pairs pairs{page_array<std::uint32_t>(3 * triangles.size())};
  page_array<std::uint32_t>& links = pairs.links;
  page_array<std::uint32_t> first_of(vertices);  // each list's first corner + 1, 0 when empty
  const auto count = static_cast<std::uint32_t>(triangles.size());
  std::uint64_t kept = 0;
  for (std::uint32_t t = 0; t < count; ++t) {
    const triangle& tri = triangles[t];
    if (tri.colour == dropped) continue;
    ++kept;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t low = std::min(tri.v[k], tri.v[(k + 1) % 3]), corner = 3 * t + k;
      links[corner] = first_of[low];
      first_of[low] = corner + 1;
    }
  }
  union_find pieces(triangles.size());
  std::uint64_t joins = 0;
  // A list's corners by their edge's other vertex, then by corner: the first triangle of an
  // edge comes first.
  struct entry {
    std::uint32_t other, corner;
    bool operator<(const entry& e) const {
      return other != e.other ? other < e.other : corner < e.corner;
    }
  };
  std::vector<entry> list;
  for (std::size_t v = 0; v < vertices; ++v) {
    list.clear();
    for (std::uint32_t next = first_of[v]; next != 0; next = links[next - 1]) {
      const std::uint32_t corner = next - 1;
      const triangle& tri = triangles[corner / 3];
      const std::uint32_t a = tri.v[corner % 3], b = tri.v[(corner % 3 + 1) % 3];
      list.push_back({a == v ? b : a, corner});
    }
    std::sort(list.begin(), list.end());
    for (std::size_t i = 0; i < list.size();) {
      std::size_t end = i + 1;
      while (end < list.size() && list[end].other == list[i].other) ++end;
      const std::uint32_t first = list[i].corner;
      if (end - i == 1) {
        links[first] = 0;
        ++pairs.open;
      } else if (end - i == 2) {
        const std::uint32_t second = list[i + 1].corner;
        links[first] = second + 1;
        links[second] = first + 1;
        // Running the same way along the edge, the two start at one vertex.
        pairs.same_way += triangles[first / 3].v[first % 3] == triangles[second / 3].v[second % 3];
        joins += pieces.join(first / 3, second / 3);
      } else {
        links[first] = crowded_first;
        for (std::size_t j = i + 1; j < end; ++j) links[list[j].corner] = crowded;
        ++pairs.crowded;
      }
      i = end;
    }
  }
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
