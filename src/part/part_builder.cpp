// The part's flow once the input is in: edges paired, duplicates dropped, T-junctions split,
// slivers collapsed, closed pieces wound consistently and outside out, the certificate
// checked, quads paired, lines chosen, the vertices' texts made, the part written.
#include "part/part_builder.hpp"

#include <cmath>

#include "part/mesh.hpp"
#include "part/part_state.hpp"

namespace facetor {

conversion_result result_of(convert_status status) {
  switch (status) {
    case convert_status::ok:
      return conversion_result::ok;
    case convert_status::read_failed:
      return conversion_result::read_failed;
    case convert_status::not_stl:
      return conversion_result::not_stl;
    case convert_status::write_failed:
      return conversion_result::write_failed;
  }
  return conversion_result::write_failed;
}

conversion_result part_builder::write_part(byte_sink& out, part_stats& stats,
                                           build_progress* progress) {
  // The share of the work done after each phase, about as a large closed mesh takes it:
  // pairing a sixth, the repairs next to nothing, quads and lines a third, the texts a sixth,
  // writing a third.
  auto reached = [progress](double fraction) {
    if (progress) progress->built(fraction);
  };
  state& s = *state_;
  const part_options& options = s.options;
  if (s.too_large) return conversion_result::too_large;
  part_mesh& mesh = s.mesh;
  stats = {};
  stats.degenerate = mesh.degenerate;
  edge_pairs pairs;
  // The old links given back before the new ones are made, so that both never count at once.
  auto pair_again = [&mesh, &pairs] {
    pairs = {};
    pairs = pair_edges(mesh.triangles, mesh.points.size());
  };
  pair_again();
  reached(0.15);
  if (may_repeat(mesh.triangles, pairs.links.span())) {
    stats.duplicate = drop_duplicates(mesh);
    if (stats.duplicate > 0) pair_again();
  }
  stats.triangles = mesh.triangles.size() - stats.duplicate;
  reached(0.2);
  // Repairs, each pass of them linear; the edges are paired again after any that changed
  // triangles. A triangle is split at one edge a pass: a few passes close any real seam. A
  // vertex splits an edge when the rounding of its coordinates and the edge's ends (half a
  // unit of the last decimal each way) could have moved it off.
  const double junction_tolerance = std::sqrt(3.0) * rounding_of(s.decimals);
  bool changed = false;
  for (int pass = 0; pass < 4 && pairs.open > 0; ++pass) {
    const std::uint64_t split = split_t_junctions(mesh, pairs.links, junction_tolerance);
    if (pairs.links.size() == 0) pair_again();
    if (split == 0) break;
    stats.split_t_junctions += split;
    changed = true;
  }
  // Slivers are counted as the triangles come in; only the pieces of splits can add to them.
  const sliver_counts slivers =
      mesh.slivers > 0 || changed ? collapse_slivers(mesh) : sliver_counts{};
  stats.collapsed_slivers = slivers.collapsed;
  stats.slivers_left = slivers.left;
  if (slivers.collapsed > 0) {
    changed = true;
    pair_again();
  }
  if (changed) {
    // Pieces of two splits may repeat each other, or a triangle a collapse moved.
    if (const std::uint64_t repeated = drop_duplicates(mesh); repeated > 0) {
      stats.duplicate += repeated;
      pair_again();
    }
    mesh.six_volume = six_volume_of(mesh);
  }
  const winding_counts winding = repair_winding(mesh, pairs);
  stats.rewound = winding.rewound;
  stats.turned_inside_out = winding.turned_inside_out;
  if (winding.rewound + winding.turned_inside_out > 0) mesh.six_volume = six_volume_of(mesh);
  if (changed) {
    stats.triangles = 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
      stats.triangles += mesh.triangles[t].colour != dropped;
  }

  check_certificate(mesh, pairs, stats);
  reached(0.25);
  page_array<std::uint32_t> fourth_vertices(mesh.triangles.size() * 3);
  if (options.quads) stats.quads = pair_quads(mesh, pairs.links.span(), fourth_vertices);
  stats.triangles -= 2 * stats.quads;
  const line_counts lines =
      choose_lines(mesh, pairs.links.span(), options.edge_angle, s.decimals, fourth_vertices);
  stats.edge_lines = lines.edge;
  stats.conditional_lines = lines.conditional;
  pairs = {};
  if (!write_vertex_texts(mesh, options.origin, s.decimals)) return conversion_result::too_large;
  mesh.points = {};
  reached(0.65);

  const bool written = write_lines(mesh, fourth_vertices.span(), options, stats, out);
  reached(1);
  return written ? conversion_result::ok : conversion_result::write_failed;
}

conversion_result convert_part(byte_source& in, std::optional<std::uint64_t> size, byte_sink& out,
                               convert_stats& stats, const convert_options& options,
                               const part_options& part, part_stats& part_stats,
                               const part_limits& limits, build_progress* progress) {
  part_builder builder(options, part, limits);
  const convert_status read =
      read_stl(in, size, static_cast<triangle_sink&>(builder), stats, options);
  // The builder fails only when the mesh outgrows its limits.
  if (read == convert_status::write_failed) return conversion_result::too_large;
  if (read != convert_status::ok) return result_of(read);
  conversion_result result = builder.write_part(out, part_stats, progress);
  // The triangles kept, those within quads too.
  stats.triangles = part_stats.triangles + 2 * part_stats.quads;
  return result;
}

}  // namespace facetor
