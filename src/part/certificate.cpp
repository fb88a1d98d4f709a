// The certificate: a part is certified for back-face culling when its surface is closed, every
// edge has two triangles that run along it opposite ways, and it encloses a positive volume.
#include "part/mesh.hpp"

namespace facetor {

void check_certificate(const part_mesh& mesh, std::span<const edge_slot> edges, part_stats& stats) {
  for (const edge_slot& e : edges) {
    if (e.first == 0) continue;
    if (e.second == 0) {
      ++stats.open_edges;
    } else if (e.second == crowded) {
      ++stats.crowded_edges;
    } else {
      const triangle& tri = mesh.triangles[(e.first - 1) / 3];
      const triangle& other = mesh.triangles[(e.second - 1) / 3];
      // Running the same way along the edge, one of the two is wound the wrong way.
      if (other.v[(e.second - 1) % 3] == tri.v[(e.first - 1) % 3]) ++stats.inconsistent_edges;
    }
  }
  stats.volume = mesh.six_volume.divided(6);
  stats.certified = stats.triangles > 0 && stats.open_edges == 0 && stats.inconsistent_edges == 0 &&
                    stats.crowded_edges == 0 && stats.volume > 0;
}

}  // namespace facetor
