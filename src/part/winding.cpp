// Winding repairs on closed pieces: triangles turned to agree with the rest of their piece,
// and pieces of negative volume turned outside in, so that closed meshes certify.
#include <algorithm>

#include "part/mesh.hpp"

namespace facetor {

namespace {

// Each triangle's state while its piece is walked.
enum : std::uint8_t {
  unseen = 0,
  seen = 1,      // reached, wound as the piece's first triangle
  seen_flip = 2  // reached, wound against the piece's first triangle
};

// A triangle's vertices in the other order, its normal turned round.
void reverse(triangle& tri) {
  std::swap(tri.v[1], tri.v[2]);
  for (float& n : tri.normal) n = -n;
}

// Winds each closed piece consistently and outside out, marking each triangle it turns in
// `reversed`.
winding_counts wind_pieces(part_mesh& mesh, std::span<const std::uint32_t> links,
                           page_array<std::uint8_t>& reversed) {
  block_vector<triangle>& triangles = mesh.triangles;
  const std::size_t count = triangles.size();
  winding_counts counts;
  std::size_t kept = 0;
  for (std::uint32_t t = 0; t < count; ++t) kept += triangles[t].colour != dropped;

  page_array<std::uint8_t> state(count);
  page_array<std::uint32_t> queue(count, true, false, false);
  std::size_t end = 0;
  for (std::uint32_t first = 0; first < count; ++first) {
    if (state[first] != unseen || triangles[first].colour == dropped) continue;
    // The piece: every triangle reached through edges of two triangles, each marked with how
    // it is wound against the first one. A piece is closed when no edge of it leads nowhere;
    // one that cannot be wound consistently (a one-sided surface) is left as it is.
    const std::size_t start = end;
    queue[end++] = first;
    state[first] = seen;
    bool closed = true, orientable = true;
    for (std::size_t head = start; head < end; ++head) {
      const std::uint32_t t = queue[head];
      for (std::uint32_t k = 0; k < 3; ++k) {
        // Open and crowded edges lead nowhere.
        const std::uint32_t corner = links[std::size_t{t} * 3 + k];
        if (!is_partner(corner)) {
          closed = false;
          continue;
        }
        const std::uint32_t s = (corner - 1) / 3, ks = (corner - 1) % 3;
        // Running the same way along the edge, the two are wound against each other.
        const bool same_way = triangles[s].v[ks] == triangles[t].v[k];
        const std::uint8_t wanted = same_way == (state[t] == seen) ? seen_flip : seen;
        if (state[s] == unseen) {
          state[s] = wanted;
          queue[end++] = s;
        } else if (state[s] != wanted) {
          orientable = false;
        }
      }
    }
    // Only a closed piece is repaired: an open one is not certified whatever its winding.
    if (!closed || !orientable) continue;
    // The piece takes the winding of most of its triangles (by count, as an exporter's faults
    // are a few triangles, not a large share of the area); on a tie, the first triangle's.
    std::size_t flipped = 0;
    for (std::size_t i = start; i < end; ++i) flipped += state[queue[i]] == seen_flip;
    const std::uint8_t turned = flipped * 2 > end - start ? seen : seen_flip;
    for (std::size_t i = start; i < end; ++i) {
      if (state[queue[i]] != turned) continue;
      reverse(triangles[queue[i]]);
      reversed[queue[i]] ^= 1;
      ++counts.rewound;
    }
    // The whole mesh's volume is known already when the piece is all of it, wound as it was.
    scaled_sum six_volume = mesh.six_volume;
    const std::size_t turning = turned == seen ? end - start - flipped : flipped;
    if (end - start != kept || turning > 0) {
      six_volume = {};
      for (std::size_t i = start; i < end; ++i) {
        const triangle& tri = triangles[queue[i]];
        const point p[3] = {mesh.points[tri.v[0]], mesh.points[tri.v[1]], mesh.points[tri.v[2]]};
        add_volume(six_volume, p, mesh.origin);
      }
    }
    // Turned outside in piece by piece, not for the whole mesh: a part of two bodies, one of
    // them inside out, would otherwise keep it so (or turn the good one) under a certificate.
    // A closed cavity inside a body, whose walls rightly face inward, is turned too; it cannot
    // be seen from outside, so its winding changes nothing on screen.
    if (six_volume.divided(6) < 0) {
      for (std::size_t i = start; i < end; ++i) {
        reverse(triangles[queue[i]]);
        reversed[queue[i]] ^= 1;
      }
      ++counts.turned_inside_out;
    }
  }
  return counts;
}

// The edges of two triangles that run along them the same way.
std::uint64_t count_same_way(const block_vector<triangle>& triangles,
                             std::span<const std::uint32_t> links) {
  std::uint64_t same_way = 0;
  for (std::uint32_t t = 0; t < triangles.size(); ++t)
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t link = links[std::size_t{t} * 3 + k];
      if (!is_partner(link) || (link - 1) / 3 < t) continue;
      same_way += triangles[(link - 1) / 3].v[(link - 1) % 3] == triangles[t].v[k];
    }
  return same_way;
}

}  // namespace

winding_counts repair_winding(part_mesh& mesh, edge_pairs& pairs) {
  block_vector<triangle>& triangles = mesh.triangles;
  const std::size_t count = triangles.size();
  std::span<std::uint32_t> links = pairs.links.span();
  winding_counts counts;
  const bool one_good_piece =
      pairs.open == 0 && pairs.same_way == 0 && pairs.crowded == 0 && pairs.pieces == 1;
  // One closed piece wound consistently, as most meshes are: at most turned round whole.
  if (one_good_piece && !(mesh.six_volume.divided(6) < 0)) return counts;
  page_array<std::uint8_t> reversed(count);
  if (one_good_piece) {
    for (std::uint32_t t = 0; t < count; ++t)
      if (triangles[t].colour != dropped) {
        reverse(triangles[t]);
        reversed[t] = 1;
      }
    counts.turned_inside_out = 1;
  } else {
    counts = wind_pieces(mesh, links, reversed);
    if (counts.rewound + counts.turned_inside_out == 0) return counts;
  }
  // Reversing (a, b, c) to (a, c, b) moves the edge of corner k to corner 2 - k: the links
  // that lead there, and the triangle's own.
  auto moved = [&reversed](std::uint32_t corner) {
    const std::uint32_t t = corner / 3, k = corner % 3;
    return reversed[t] ? 3 * t + (2 - k) : corner;
  };
  for (std::uint32_t& link : links)
    if (is_partner(link)) link = moved(link - 1) + 1;
  for (std::size_t t = 0; t < count; ++t)
    if (reversed[t]) std::swap(links[3 * t], links[3 * t + 2]);
  // Turning whole pieces keeps every edge as it was; turning single triangles does not.
  if (counts.rewound > 0) pairs.same_way = count_same_way(triangles, links);
  return counts;
}

scaled_sum six_volume_of(const part_mesh& mesh) {
  scaled_sum sum;
  for (std::uint32_t t = 0; t < mesh.triangles.size(); ++t) {
    const triangle& tri = mesh.triangles[t];
    if (tri.colour == dropped) continue;
    const point p[3] = {mesh.points[tri.v[0]], mesh.points[tri.v[1]], mesh.points[tri.v[2]]};
    add_volume(sum, p, mesh.origin);
  }
  return sum;
}

}  // namespace facetor
