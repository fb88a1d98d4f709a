// The certificate: a part is certified for back-face culling when its surface is closed, every
// edge has two triangles that run along it opposite ways, and it encloses a positive volume.
#include "part/mesh.hpp"

namespace facetor {

void check_certificate(const part_mesh& mesh, const edge_pairs& pairs, part_stats& stats) {
  stats.open_edges = pairs.open;
  stats.inconsistent_edges = pairs.same_way;
  stats.crowded_edges = pairs.crowded;
  stats.volume = mesh.six_volume.divided(6);
  stats.certified = stats.triangles > 0 && stats.open_edges == 0 && stats.inconsistent_edges == 0 &&
                    stats.crowded_edges == 0 && stats.volume > 0;
}

}  // namespace facetor
