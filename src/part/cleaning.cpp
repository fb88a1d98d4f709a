// Cleaning: triangles without area dropped as they come, and those that repeat an earlier
// triangle's vertices dropped once the whole mesh is in.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "part/mesh.hpp"

namespace facetor {

namespace {

// Three points "on one line": the height over the longest side is below 1e-9 of that side.
// Rounded coordinates are exact to about 1e-16 of their size, so this tells a triangle that
// rounding flattened from a thin one (which the slivers' repair judges by its angles).
constexpr double flatness = 1e-9;

void sort3(std::uint32_t (&v)[3]) {
  if (v[0] > v[1]) std::swap(v[0], v[1]);
  if (v[1] > v[2]) std::swap(v[1], v[2]);
  if (v[0] > v[1]) std::swap(v[0], v[1]);
}

}  // namespace

facet_shape shape_of(const point (&p)[3], float (&normal)[3]) {
  const double xyz[9] = {p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z};
  point u = p[1] - p[0], w = p[2] - p[0], s = p[2] - p[1];
  if (!ordinary_size(xyz)) {
    // The sides brought near unit size before they are squared or multiplied, so that no mesh
    // is too small or too large for its products; by powers of two, which scale every result
    // exactly.
    const int to_unit = unit_exponent(xyz);
    const point q[3] = {scaled(p[0], to_unit), scaled(p[1], to_unit), scaled(p[2], to_unit)};
    u = q[1] - q[0];
    w = q[2] - q[0];
    s = q[2] - q[1];
    const double sides[6] = {u.x, u.y, u.z, w.x, w.y, w.z};
    const int sides_to_unit = unit_exponent(sides);
    u = scaled(u, sides_to_unit);
    w = scaled(w, sides_to_unit);
    s = scaled(s, sides_to_unit);
  }
  const point n = cross(u, w);
  const double a = dot(u, u), b = dot(w, w), c = dot(s, s);
  const double area2 = dot(n, n), twice_area = std::sqrt(area2);
  // Written this way round, NaN coordinates count as degenerate too.
  if (!(twice_area > flatness * std::max({a, b, c}))) return {false, false};
  for (int i = 0; i < 3; ++i) normal[i] = static_cast<float>((&n.x)[i] / twice_area);
  // The smallest angle lies between the two longest sides, and its sine is twice the area over
  // their lengths. Only a triangle whose smallest angle's squared sine is within twice the
  // limit's may be a sliver: no rounding error moves the test of each angle that far.
  return {true, !(area2 > 2 * sliver_sine2 * std::max({a * b, a * c, b * c}))};
}

void add_scaled_volume(scaled_sum& sum, const point (&d)[3], double sign) {
  const double all[9] = {d[0].x, d[0].y, d[0].z, d[1].x, d[1].y, d[1].z, d[2].x, d[2].y, d[2].z};
  const int to_unit = unit_exponent(all);
  point q[3] = {scaled(d[0], to_unit), scaled(d[1], to_unit), scaled(d[2], to_unit)};
  sum.add(sign * dot(q[0], cross(q[1], q[2])), -3 * to_unit);
}

std::uint64_t drop_duplicates(part_mesh& mesh) {
  block_vector<triangle>& triangles = mesh.triangles;
  // The triangles kept so far by their sorted vertices: a slot holds the upper half of the
  // key's hash and the triangle's number + 1 (0 is empty), at most three quarters full.
  page_array<std::uint64_t> slots(std::bit_ceil(triangles.size() * 4 / 3 + 1), true, true);
  const std::size_t mask = slots.size() - 1;
  auto sorted = [&triangles](std::uint32_t t) {
    std::uint32_t key[3] = {triangles[t].v[0], triangles[t].v[1], triangles[t].v[2]};
    sort3(key);
    return std::array<std::uint32_t, 3>{key[0], key[1], key[2]};
  };
  std::uint64_t count = 0;
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    if (triangles[t].colour == dropped) continue;
    const std::array<std::uint32_t, 3> key = sorted(t);
    const std::uint64_t tag = mix(mix(mix(mesh.seed ^ key[0]) ^ key[1]) ^ key[2]) >> 32;
    std::size_t i = tag & mask;
    for (; slots[i] != 0; i = (i + 1) & mask) {
      auto s = static_cast<std::uint32_t>(slots[i]) - 1;
      if (slots[i] >> 32 == tag && sorted(s) == key) break;
    }
    if (slots[i] == 0) {
      slots[i] = tag << 32 | (std::uint64_t{t} + 1);
      continue;
    }
    triangle& tri = triangles[t];
    tri.colour = dropped;
    ++count;
    const point p[3] = {mesh.points[tri.v[0]], mesh.points[tri.v[1]], mesh.points[tri.v[2]]};
    add_volume(mesh.six_volume, p, mesh.origin, -1);
  }
  return count;
}

bool may_repeat(const block_vector<triangle>& triangles, std::span<const std::uint32_t> links) {
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    const std::uint32_t* corner = &links[std::size_t{t} * 3];
    if (corner[0] == crowded_first || corner[1] == crowded_first || corner[2] == crowded_first)
      return true;
    if (is_partner(corner[0]) && is_partner(corner[1]) && is_partner(corner[2]) &&
        (corner[0] - 1) / 3 == (corner[1] - 1) / 3 && (corner[1] - 1) / 3 == (corner[2] - 1) / 3)
      return true;
  }
  return false;
}

}  // namespace facetor
