// The certificate: a part is certified for back-face culling when its surface is closed, every
// edge has two triangles that run along it opposite ways, and it encloses a positive volume.
#include "part/mesh.hpp"

namespace facetor {

void check_certificate(const part_mesh& mesh, std::span<const std::uint32_t> links,
                       part_stats& stats) {
  for (std::uint32_t t = 0; t < mesh.triangles.size(); ++t) {
    const triangle& tri = mesh.triangles[t];
    if (tri.colour == dropped) continue;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t link = links[std::size_t{t} * 3 + k];
      if (link == 0) {
        ++stats.open_edges;
      } else if (link == crowded_first) {
        ++stats.crowded_edges;
      } else if (is_partner(link) && (link - 1) / 3 > t) {
        // Running the same way along the edge, one of the two is wound the wrong way.
        const triangle& other = mesh.triangles[(link - 1) / 3];
        if (other.v[(link - 1) % 3] == tri.v[k]) ++stats.inconsistent_edges;
      }
    }
  }
  stats.volume = mesh.six_volume.divided(6);
  stats.certified = stats.triangles > 0 && stats.open_edges == 0 && stats.inconsistent_edges == 0 &&
                    stats.crowded_edges == 0 && stats.volume > 0;
}

}  // namespace facetor
