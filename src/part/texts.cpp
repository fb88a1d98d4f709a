// Vertex texts: the part placed where its origin is asked for, then each vertex's coordinates
// written once, as the parts library writes numbers, for the lines that repeat them.
#include <limits>

#include "part/fixed_number.hpp"
#include "part/mesh.hpp"

namespace facetor {

namespace {

static_assert(3 * (1 + fixed_room) <= max_vertex_text, "a vertex text holds three of any number");

// The amounts that move the part's bounding box as `origin` asks, rounded to `decimals`
// places, so that the moved coordinates have no more places than they had.
point origin_shift(const part_mesh& mesh, part_origin origin, int decimals) {
  if (origin == part_origin::keep) return {0, 0, 0};
  constexpr double inf = std::numeric_limits<double>::infinity();
  point low{inf, inf, inf}, high{-inf, -inf, -inf};
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    if (mesh.triangles[t].colour == dropped) continue;
    for (std::uint32_t v : mesh.triangles[t].v) {
      const point& p = mesh.points[v];
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
  }
  if (low.x > high.x) return {0, 0, 0};
  // Halves added, which cannot overflow where a sum could.
  auto middle = [decimals](double a, double b) { return round_fixed(-(a / 2 + b / 2), decimals); };
  // -y is up: the top is the least y.
  return {middle(low.x, high.x),
          origin == part_origin::top ? round_fixed(-low.y, decimals) : middle(low.y, high.y),
          middle(low.z, high.z)};
}

}  // namespace

bool write_vertex_texts(part_mesh& mesh, part_origin origin, int decimals) {
  const point shift = origin_shift(mesh, origin, decimals);
  const bool shifted = shift.x != 0 || shift.y != 0 || shift.z != 0;
  // Room for the store's copy of a whole piece past a short text's end.
  char room[max_vertex_text + copy_piece];
  for (std::size_t v = 0; v < mesh.points.size(); ++v) {
    // The coordinates are needed no more once written: their blocks go as the texts grow, so
    // that the two never count in full at once.
    if (v % (1 << 16) == 0) mesh.points.release_before(v);
    point p = mesh.points[v];
    // Two values of `decimals` places add up to one, but for the sum's own rounding. (A
    // rounded value rounds to itself: unshifted, the coordinates are written as they are.)
    if (shifted)
      p = {round_fixed(p.x + shift.x, decimals), round_fixed(p.y + shift.y, decimals),
           round_fixed(p.z + shift.z, decimals)};
    char* out = room;
    for (double c : {p.x, p.y, p.z}) {
      *out++ = ' ';
      out = format_fixed(out, room + max_vertex_text, c, decimals).ptr;
    }
    const std::optional<std::uint32_t> position =
        mesh.texts.add({room, static_cast<std::size_t>(out - room)});
    if (!position) return false;
    mesh.vertex_texts.push_back(*position);
  }
  return true;
}

}  // namespace facetor
