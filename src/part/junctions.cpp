// T-junctions: where one side of a seam was cut finer than the other, a vertex lies on the
// other side's edge and neither edge pairs. The triangle with the long edge is split through
// the vertices on it, so that the edges pair and the surface closes.
#include "part/mesh.hpp"

namespace facetor {

namespace {

// The most junction vertices one edge takes, and the most open edges a vertex may have for a
// walk to pass it: bounds that keep the work linear on any mesh. A real seam has two open
// edges at each of its vertices and a few vertices on a long edge.
constexpr std::uint32_t most_on_edge = 64;
constexpr std::uint32_t most_open_at_vertex = 8;

// An open edge, from and to as its triangle runs along it: the edge of corner 3 t + k.
struct open_edge {
  std::uint32_t from, to;
};
open_edge edge_of(const block_vector<triangle>& triangles, std::uint32_t corner) {
  const triangle& tri = triangles[corner / 3];
  return {tri.v[corner % 3], tri.v[(corner % 3 + 1) % 3]};
}

// The open edges that meet at each vertex, by their corners: those of vertex v at
// `at[start[v]]` up to `at[start[v + 1]]`. Corners, not copies of the edges, to keep the
// memory small on a mesh of many open edges.
struct open_edges_by_vertex {
  page_array<std::uint32_t> start;
  page_array<std::uint32_t> at;
};

open_edges_by_vertex by_vertex(const block_vector<triangle>& triangles,
                               std::span<const std::uint8_t> open_corners, std::size_t open_count,
                               std::size_t vertices) {
  open_edges_by_vertex index{page_array<std::uint32_t>(vertices + 1),
                             page_array<std::uint32_t>(open_count * 2, true, false, false)};
  auto each_open = [&](auto use) {
    for (std::uint32_t t = 0; t < triangles.size(); ++t)
      for (std::uint32_t k = 0; k < 3 && open_corners[t] != 0; ++k)
        if (open_corners[t] & (1 << k)) use(3 * t + k, edge_of(triangles, 3 * t + k));
  };
  each_open([&](std::uint32_t, open_edge e) {
    ++index.start[e.from + 1];
    ++index.start[e.to + 1];
  });
  for (std::size_t v = 0; v < vertices; ++v) index.start[v + 1] += index.start[v];
  // Each vertex's entries filled from its start, which then stands at the next one's start,
  // and moved back after.
  each_open([&](std::uint32_t corner, open_edge e) {
    index.at[index.start[e.from]++] = corner;
    index.at[index.start[e.to]++] = corner;
  });
  for (std::size_t v = vertices; v > 0; --v) index.start[v] = index.start[v - 1];
  index.start[0] = 0;
  return index;
}

// A path of open edges along another open edge: the vertices strictly between its ends, in
// order, and the open edges of each step (one more than the vertices).
struct junction_path {
  std::uint32_t vertices[most_on_edge];
  std::uint32_t steps[most_on_edge + 1];  // their corners
};

// The vertices strictly between the ends of `e`, within `tolerance` of it, that a path of
// open edges runs through from its start to its end, into `path`; their count, 0 when there
// is no such path. Each step takes the nearest vertex further along.
std::uint32_t walk(const part_mesh& mesh, const open_edges_by_vertex& index, const open_edge& e,
                   double tolerance, junction_path& path) {
  const point a = mesh.points[e.from];
  const point d = mesh.points[e.to] - a;
  const double length2 = dot(d, d);
  const double limit = tolerance * tolerance * length2;
  double reached = 0;
  std::uint32_t count = 0;
  for (std::uint32_t vertex = e.from;;) {
    const std::uint32_t first = index.start[vertex], last = index.start[vertex + 1];
    if (last - first > most_open_at_vertex) return 0;
    std::uint32_t best = no_index, best_step = no_index;
    double best_along = 2;
    for (std::uint32_t i = first; i < last; ++i) {
      const open_edge f = edge_of(mesh.triangles, index.at[i]);
      const std::uint32_t other = f.from == vertex ? f.to : f.from;
      if (other == e.to) {
        // The edge itself, or a path's last step.
        if (count > 0 && best_along > 1) {
          best = other;
          best_step = index.at[i];
          best_along = 1;
        }
        continue;
      }
      const point q = mesh.points[other] - a;
      const double along = dot(q, d) / length2;
      if (!(along > reached && along < 1)) continue;
      const point off = cross(d, q);
      if (!(dot(off, off) <= limit) || !(along < best_along)) continue;
      best = other;
      best_step = index.at[i];
      best_along = along;
    }
    if (best == no_index) return 0;
    path.steps[count] = best_step;
    if (best == e.to) return count;
    if (count == most_on_edge) return 0;
    path.vertices[count++] = best;
    reached = best_along;
    vertex = best;
  }
}

}  // namespace

std::uint64_t split_t_junctions(part_mesh& mesh, page_array<std::uint32_t>& links,
                                double tolerance) {
  block_vector<triangle>& triangles = mesh.triangles;
  // The open edges in the triangles' order: the pieces of split triangles are added in it.
  std::size_t open_count = 0;
  page_array<std::uint8_t> open_corners(triangles.size());
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    if (triangles[t].colour == dropped) continue;
    for (std::uint32_t k = 0; k < 3; ++k)
      if (links[std::size_t{t} * 3 + k] == 0) {
        open_corners[t] |= static_cast<std::uint8_t>(1 << k);
        ++open_count;
      }
  }
  if (open_count == 0) return 0;
  // The links are needed no more: on a mesh of many open edges the index below would add to
  // them.
  links = {};
  const open_edges_by_vertex index =
      by_vertex(triangles, open_corners.span(), open_count, mesh.points.size());

  // A triangle takes part in one split a pass, split or along the path, so that every edge
  // looked at is still there; the caller pairs the edges again and calls again for more.
  page_array<std::uint8_t> touched(triangles.size());
  // Corners are numbered in 32 bits.
  constexpr std::size_t most_triangles = (no_index - 1) / 3;
  junction_path path;
  std::uint64_t junctions = 0;
  const std::size_t count_before = triangles.size();
  for (std::uint32_t corner = 0; corner < 3 * count_before; ++corner) {
    const std::uint32_t t = corner / 3;
    if (!(open_corners[t] & (1 << corner % 3)) || touched[t]) continue;
    const open_edge e = edge_of(triangles, corner);
    const std::uint32_t count = walk(mesh, index, e, tolerance, path);
    if (count == 0 || triangles.size() + count > most_triangles) continue;
    const std::uint32_t c = triangles[t].v[(corner % 3 + 2) % 3];
    // A piece would repeat a triangle when the one along its step of the path has the same
    // third vertex (that step is open: no other triangle has it); one along the triangle's
    // own edges, when its third vertex is that close to the edge, would have no area.
    bool free = true;
    for (std::uint32_t i = 0; i <= count; ++i) {
      const std::uint32_t step = path.steps[i];
      free = free && step / 3 != t && !touched[step / 3] &&
             triangles[step / 3].v[(step % 3 + 2) % 3] != c;
    }
    // Each piece has the edge's part where the whole had the edge, and its own normal: the
    // vertices lie on the edge only within the tolerance.
    const std::uint32_t k = corner % 3;
    triangle pieces[most_on_edge + 1];
    for (std::uint32_t i = 0; free && i <= count; ++i) {
      triangle& piece = pieces[i];
      piece = triangles[t];
      piece.v[k] = i == 0 ? e.from : path.vertices[i - 1];
      piece.v[(k + 1) % 3] = i == count ? e.to : path.vertices[i];
      const point p[3] = {mesh.points[piece.v[0]], mesh.points[piece.v[1]],
                          mesh.points[piece.v[2]]};
      free = shape_of(p, piece.normal).has_area;
    }
    if (!free) continue;
    touched[t] = 1;
    for (std::uint32_t i = 0; i <= count; ++i) touched[path.steps[i] / 3] = 1;
    junctions += count;
    // (from, to, c) becomes (from, m1, c), (m1, m2, c) ... (mn, to, c), wound the same way.
    // The piece with the whole's first vertex takes its place, so that the part starts as
    // before; the others go at the end.
    const std::uint32_t in_place = k == 2 ? count : 0;
    triangles[t] = pieces[in_place];
    for (std::uint32_t i = 0; i <= count; ++i)
      if (i != in_place) triangles.push_back(pieces[i]);
  }
  return junctions;
}

}  // namespace facetor
