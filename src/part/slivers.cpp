// Slivers: a triangle with an angle under the parts library's limit is removed by collapsing
// its shortest edge, the edge's two ends made one vertex, where the surface around stays
// closed and no triangle turns over.
#include <algorithm>
#include <cmath>

#include "part/mesh.hpp"

namespace facetor {

namespace {

// Passes over the mesh: an edge's ends are not collapsed again in the pass that made them one,
// since the triangles around the vertex kept are known again only in the next pass.
constexpr int passes = 3;
// The most triangles around either end of an edge collapsed: a bound that keeps each check
// small; a vertex of a real surface has a handful.
constexpr std::uint32_t most_around = 32;

// The triangles kept that have each vertex: those of vertex v at `at[start[v]]` up to
// `at[start[v + 1]]`. Built once a pass.
struct triangles_by_vertex {
  page_array<std::uint32_t> start;
  page_array<std::uint32_t> at;
};

triangles_by_vertex by_vertex(const block_vector<triangle>& triangles, std::size_t vertices) {
  std::size_t corners = 0;
  triangles_by_vertex index{page_array<std::uint32_t>(vertices + 1), {}};
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    if (triangles[t].colour == dropped) continue;
    for (std::uint32_t v : triangles[t].v) ++index.start[v + 1];
    corners += 3;
  }
  index.at = page_array<std::uint32_t>(corners, true, false, false);
  for (std::size_t v = 0; v < vertices; ++v) index.start[v + 1] += index.start[v];
  // Each vertex's entries filled from its start, which then stands at the next one's start,
  // and moved back after.
  for (std::uint32_t t = 0; t < triangles.size(); ++t)
    if (triangles[t].colour != dropped)
      for (std::uint32_t v : triangles[t].v) index.at[index.start[v]++] = t;
  for (std::size_t v = vertices; v > 0; --v) index.start[v] = index.start[v - 1];
  index.start[0] = 0;
  return index;
}

// The vertices that share a triangle kept with `v`, each once, into `out`; their count, or
// -1 when `v` is not inside a closed surface: one of its edges is not shared by exactly two
// triangles, or it has too many.
int neighbours(const part_mesh& mesh, const triangles_by_vertex& index, std::uint32_t v,
               std::uint32_t (&out)[2 * most_around]) {
  const std::uint32_t first = index.start[v], last = index.start[v + 1];
  std::uint32_t seen[2 * most_around];
  std::uint32_t count = 0;
  for (std::uint32_t i = first; i < last; ++i) {
    const triangle& tri = mesh.triangles[index.at[i]];
    if (tri.colour == dropped) continue;
    if (count == 2 * most_around) return -1;
    for (std::uint32_t w : tri.v)
      if (w != v) seen[count++] = w;
  }
  // Around a vertex inside a closed surface, each neighbour is on exactly two triangles.
  int distinct = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t times = 0, earlier = 0;
    for (std::uint32_t j = 0; j < count; ++j) {
      times += seen[j] == seen[i];
      earlier += j < i && seen[j] == seen[i];
    }
    if (times != 2) return -1;
    if (earlier == 0) out[distinct++] = seen[i];
  }
  return distinct;
}

// The cosine of the angle between the normals of `tri` and of the triangle of `moved`, in
// doubles: the stored normals are floats, too coarse to tell a vertex moved within its face
// from one moved slightly off it.
double cosine_between(const part_mesh& mesh, const triangle& tri, const point (&moved)[3]) {
  point p[6] = {mesh.points[tri.v[0]],
                mesh.points[tri.v[1]],
                mesh.points[tri.v[2]],
                moved[0],
                moved[1],
                moved[2]};
  double xyz[18];
  for (int i = 0; i < 6; ++i) {
    xyz[3 * i] = p[i].x;
    xyz[3 * i + 1] = p[i].y;
    xyz[3 * i + 2] = p[i].z;
  }
  if (!ordinary_size(xyz)) {
    const int to_unit = unit_exponent(xyz);
    for (point& q : p) q = scaled(q, to_unit);
  }
  const point before = cross(p[1] - p[0], p[2] - p[0]), after = cross(p[4] - p[3], p[5] - p[3]);
  return dot(before, after) / std::sqrt(dot(before, before) * dot(after, after));
}

// A collapse of `gone` into `kept`, as checked before anything changes.
struct collapse_plan {
  // The least cosine between a moving triangle's normal before and after; -2 when the
  // collapse is not allowed.
  double least_turn = -2;
  std::uint32_t on_edge[2];           // the edge's two triangles, which go
  float normals[2 * most_around][3];  // the moving triangles' new normals, in order
};

// Whether `gone` can be made one with `kept` so that the surface stays closed and nothing
// turns over: the two ends share exactly the two vertices opposite their edge (so no edge
// doubles up and no triangle repeats), and every triangle that moves keeps an area and faces
// the same side.
collapse_plan plan_collapse(const part_mesh& mesh, const triangles_by_vertex& index,
                            std::uint32_t kept, std::uint32_t gone) {
  collapse_plan plan;
  std::uint32_t around_kept[2 * most_around], around_gone[2 * most_around];
  const int kept_count = neighbours(mesh, index, kept, around_kept);
  const int gone_count = neighbours(mesh, index, gone, around_gone);
  if (kept_count < 0 || gone_count < 0) return plan;
  // The edge's two triangles, and the vertices opposite it.
  std::uint32_t opposite[2], found = 0;
  for (std::uint32_t i = index.start[gone]; i < index.start[gone + 1]; ++i) {
    const triangle& tri = mesh.triangles[index.at[i]];
    if (tri.colour == dropped) continue;
    for (int k = 0; k < 3; ++k) {
      if (tri.v[k] != kept) continue;
      if (found == 2) return plan;
      plan.on_edge[found] = index.at[i];
      opposite[found++] = tri.v[0] ^ tri.v[1] ^ tri.v[2] ^ kept ^ gone;
    }
  }
  if (found != 2 || opposite[0] == opposite[1]) return plan;
  std::uint32_t shared = 0;
  for (int i = 0; i < kept_count; ++i)
    for (int j = 0; j < gone_count; ++j) shared += around_kept[i] == around_gone[j];
  if (shared != 2) return plan;
  for (std::uint32_t w : opposite) {
    bool both = false;
    for (int i = 0; i < kept_count; ++i) both |= around_kept[i] == w;
    if (!both) return plan;
  }
  double least_turn = 1;
  std::uint32_t moving = 0;
  for (std::uint32_t i = index.start[gone]; i < index.start[gone + 1]; ++i) {
    const std::uint32_t t = index.at[i];
    const triangle& tri = mesh.triangles[t];
    if (tri.colour == dropped || t == plan.on_edge[0] || t == plan.on_edge[1]) continue;
    // With both opposite vertices it would repeat the triangle they make with `kept` (the
    // two triangles of a tetrahedron's last face).
    std::uint32_t has_opposite = 0;
    point p[3];
    for (int k = 0; k < 3; ++k) {
      has_opposite += tri.v[k] == opposite[0] || tri.v[k] == opposite[1];
      p[k] = mesh.points[tri.v[k] == gone ? kept : tri.v[k]];
    }
    if (has_opposite == 2) return plan;
    float(&normal)[3] = plan.normals[moving++];
    if (!shape_of(p, normal).has_area) return plan;
    const double turn = cosine_between(mesh, tri, p);
    if (!(turn > 0)) return plan;
    least_turn = std::min(least_turn, turn);
  }
  plan.least_turn = least_turn;
  return plan;
}

// Makes `gone` one with `kept` as planned: the edge's triangles go, the others move.
void collapse(part_mesh& mesh, const triangles_by_vertex& index, std::uint32_t kept,
              std::uint32_t gone, const collapse_plan& plan) {
  std::uint32_t moving = 0;
  for (std::uint32_t i = index.start[gone]; i < index.start[gone + 1]; ++i) {
    const std::uint32_t t = index.at[i];
    triangle& tri = mesh.triangles[t];
    if (tri.colour == dropped) continue;
    if (t == plan.on_edge[0] || t == plan.on_edge[1]) {
      tri.colour = dropped;
      continue;
    }
    for (std::uint32_t& v : tri.v)
      if (v == gone) v = kept;
    std::copy_n(plan.normals[moving++], 3, tri.normal);
  }
}

}  // namespace

int sliver_edge(const point (&corners)[3]) {
  point p[3] = {corners[0], corners[1], corners[2]};
  const double xyz[9] = {p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z};
  float normal[3];
  const facet_shape shape = shape_of(corners, normal);
  if (shape.has_area && !shape.thin) return -1;
  // Near unit size first, as for the area, so that no product overflows.
  if (!ordinary_size(xyz)) {
    const int to_unit = unit_exponent(xyz);
    for (point& q : p) q = scaled(q, to_unit);
  }
  bool sliver = false;
  double sides[3];
  for (int i = 0; i < 3; ++i) {
    const point u = p[(i + 1) % 3] - p[i], w = p[(i + 2) % 3] - p[i];
    sides[i] = dot(u, u);
    const point c = cross(u, w);
    // An angle under the limit is acute, and its sine small against its sides' lengths.
    if (dot(u, w) > 0 && dot(c, c) < sliver_sine2 * dot(u, u) * dot(w, w)) sliver = true;
  }
  if (!sliver) return -1;
  return sides[0] <= sides[1] && sides[0] <= sides[2] ? 0 : sides[1] <= sides[2] ? 1 : 2;
}

sliver_counts collapse_slivers(part_mesh& mesh) {
  block_vector<triangle>& triangles = mesh.triangles;
  sliver_counts counts;
  auto sliver_of = [&mesh](const triangle& tri) {
    const point p[3] = {mesh.points[tri.v[0]], mesh.points[tri.v[1]], mesh.points[tri.v[2]]};
    return sliver_edge(p);
  };
  auto count_slivers = [&] {
    std::uint64_t found = 0;
    for (std::uint32_t t = 0; t < triangles.size(); ++t)
      found += triangles[t].colour != dropped && sliver_of(triangles[t]) >= 0;
    return found;
  };
  for (int pass = 0;; ++pass) {
    const std::uint64_t found = count_slivers();
    if (found == 0 || pass == passes) {
      counts.left = found;
      return counts;
    }
    const triangles_by_vertex index = by_vertex(triangles, mesh.points.size());
    page_array<std::uint8_t> moved(mesh.points.size());
    std::uint64_t collapsed = 0;
    for (std::uint32_t t = 0; t < triangles.size(); ++t) {
      if (triangles[t].colour == dropped) continue;
      const int k = sliver_of(triangles[t]);
      if (k < 0) continue;
      const std::uint32_t a = triangles[t].v[k], b = triangles[t].v[(k + 1) % 3];
      if (moved[a] || moved[b]) continue;
      // Of the two ends, the one whose triangles turn least moves: a vertex just off a flat
      // face moves into the face's corner, not the corner off the face.
      const collapse_plan into_a = plan_collapse(mesh, index, a, b);
      const collapse_plan into_b = plan_collapse(mesh, index, b, a);
      if (into_a.least_turn < -1 && into_b.least_turn < -1) continue;
      if (into_a.least_turn >= into_b.least_turn)
        collapse(mesh, index, a, b, into_a);
      else
        collapse(mesh, index, b, a, into_b);
      moved[a] = moved[b] = 1;
      ++collapsed;
    }
    counts.collapsed += collapsed;
    if (collapsed == 0) {
      counts.left = found;
      return counts;
    }
  }
}

}  // namespace facetor
