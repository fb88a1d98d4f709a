// Quads: two triangles of one colour that share an edge, lie in one plane and form a convex
// quadrilateral are written as one quad, as the parts library writes such faces.
#include <algorithm>

#include "part/mesh.hpp"

namespace facetor {

namespace {

// The parts library's limits for a quad: its corners' planes within this many degrees of each
// other, and every corner's angle between the two others.
constexpr angle_limit flat = limit_of(0.1);
// The square of the tangent of a little under half of `flat`: 0.049 degrees.
constexpr double half_flat_tangent2 = [] {
  constexpr angle_limit half = limit_of(0.049);
  return half.sin * half.sin / (half.cos * half.cos);
}();
constexpr angle_limit narrowest = limit_of(0.025);
constexpr angle_limit widest = limit_of(179.9);
// Two triangles whose stored normals (floats, within 1e-6 degree) differ by more than this are
// no quad: their normals are two of its corners'. Told from the normals alone, most bent pairs
// cost no look at their corners.
constexpr angle_limit clearly_bent = limit_of(0.101);
// Most bent pairs are bent by far more: their normals' cosine alone, below this one's (the
// floats' errors are some 1e-7), tells them without the sine's square root.
constexpr angle_limit far_bent = limit_of(0.2);

// Whether the angle whose sine and cosine are in proportion `across` to `along` (across at
// least 0) is above `limit`: the sign of the sine of their difference.
bool above(double across, double along, const angle_limit& limit) {
  return across * limit.cos - along * limit.sin > 0;
}

// Whether `p`, in order around, is a quad the library takes: each corner's angle within the
// limits, and the normals of all four corners within `flat` of each other, which also rules
// out a corner turned inwards (its normal points the other way) and a quad crossing itself.
bool forms_quad(const point (&p)[4]) {
  // The sides brought near unit size before they are multiplied, by powers of two, which
  // change no angle.
  point side[4] = {p[1] - p[0], p[2] - p[1], p[3] - p[2], p[0] - p[3]};
  if (!ordinary_size(side)) {
    const double all[12] = {side[0].x, side[0].y, side[0].z, side[1].x, side[1].y, side[1].z,
                            side[2].x, side[2].y, side[2].z, side[3].x, side[3].y, side[3].z};
    const int to_unit = unit_exponent(all);
    for (point& s : side) s = scaled(s, to_unit);
  }
  point normal[4];
  for (int i = 0; i < 4; ++i) {
    const point next = side[i], back = side[(i + 3) % 4];
    const point previous{-back.x, -back.y, -back.z};
    normal[i] = cross(next, previous);
    const double across = std::sqrt(dot(normal[i], normal[i])), along = dot(next, previous);
    if (!above(across, along, narrowest) || above(across, along, widest)) return false;
  }
  // Most quads are far flatter than the limit: every corner's normal within half of it of the
  // first corner's puts every two within it, by more than any rounding error. Told by the
  // tangent's square, it costs no square root.
  bool within_half = true;
  for (int i = 1; i < 4; ++i) {
    const point c = cross(normal[0], normal[i]);
    const double along = dot(normal[0], normal[i]);
    within_half &= along > 0 && dot(c, c) <= half_flat_tangent2 * along * along;
  }
  if (within_half) return true;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      const point c = cross(normal[i], normal[j]);
      const double along = dot(normal[i], normal[j]);
      if (!(along > 0) || above(std::sqrt(dot(c, c)), along, flat)) return false;
    }
  return true;
}

}  // namespace

// Pairing is greedy and in triangle order, so that it depends on the mesh alone: each
// triangle not yet in a quad takes, of its neighbours not yet in one that form a quad with
// it, the one that comes first. The quad is tested from its first triangle's corners, so
// that a pair qualifies the same whichever of the two asks.
std::uint64_t pair_quads(part_mesh& mesh, std::span<const std::uint32_t> links,
                         page_array<std::uint32_t>& far_vertices) {
  block_vector<triangle>& triangles = mesh.triangles;
  std::uint64_t quads = 0;
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    const triangle& tri = triangles[t];
    if (tri.colour == dropped || tri.quad != 0) continue;
    std::uint32_t best = no_index, best_corner = 0, best_other_corner = 0;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t corner = 3 * t + k;
      if (!is_partner(links[corner])) continue;
      const std::uint32_t other_corner = links[corner] - 1;
      const std::uint32_t s = other_corner / 3, ks = other_corner % 3;
      const triangle& other = triangles[s];
      // Wound against each other, the two make no quad of one winding.
      if (s >= best || other.quad != 0 || other.colour != tri.colour ||
          other.v[ks] != tri.v[(k + 1) % 3])
        continue;
      const point n{tri.normal[0], tri.normal[1], tri.normal[2]};
      const point m{other.normal[0], other.normal[1], other.normal[2]};
      const double cosine = dot(n, m);
      if (cosine < far_bent.cos) continue;
      const point bend = cross(n, m);
      if (above(std::sqrt(dot(bend, bend)), cosine, clearly_bent)) continue;
      // The quad from its first triangle: its vertices with the other's far vertex put in
      // after the shared edge's start.
      const bool mine_first = t < s;
      const triangle& first = mine_first ? tri : other;
      const std::uint32_t fk = mine_first ? k : ks;
      const std::uint32_t far = (mine_first ? other.v[(ks + 2) % 3] : tri.v[(k + 2) % 3]);
      point p[4];
      for (std::uint32_t i = 0, j = 0; i < 3; ++i) {
        p[j++] = mesh.points[first.v[i]];
        if (i == fk) p[j++] = mesh.points[far];
      }
      if (!forms_quad(p)) continue;
      best = s;
      best_corner = corner;
      best_other_corner = other_corner;
    }
    if (best == no_index) continue;
    const std::uint32_t first_corner = std::min(best_corner, best_other_corner);
    const std::uint32_t second_corner = std::max(best_corner, best_other_corner);
    triangle& first = triangles[first_corner / 3];
    const triangle& second = triangles[second_corner / 3];
    first.quad = static_cast<std::uint8_t>(first_corner % 3 + 1);
    far_vertices[first_corner] = second.v[(second_corner % 3 + 2) % 3];
    triangles[second_corner / 3].quad = quad_second;
    ++quads;
  }
  return quads;
}

}  // namespace facetor
