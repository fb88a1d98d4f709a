// Intake and welding: the readers' triangles taken in, their coordinates moved as the options
// say and rounded to the part's decimals, each vertex numbered by its rounded point, triangles
// without area dropped as they come.
#include <algorithm>
#include <chrono>

#include "part/fixed_number.hpp"
#include "part/part_builder.hpp"
#include "part/part_state.hpp"

namespace facetor {

namespace {

// A seed for the hashes of one run, from the clock and where the run keeps its mesh, so that no
// input crafted in advance makes their searches collide.
std::uint64_t run_seed(const void* address) {
  auto ticks =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return mix(ticks ^ mix(reinterpret_cast<std::uintptr_t>(address)));
}

}  // namespace

part_builder::part_builder(const convert_options& options, const part_options& part,
                           const part_limits& limits)
    : state_(std::make_unique<state>(options, part)) {
  // Corners are numbered 3 t + k + 1 in 32 bits, vertices up to no_index - 1.
  state_->limits = {std::min(limits.vertices, part_limits{}.vertices),
                    std::min(limits.triangles, part_limits{}.triangles)};
  state_->mesh.seed = run_seed(state_.get());
}

part_builder::~part_builder() = default;

bool part_builder::failed() const { return state_->too_large; }

void part_builder::solid_header(std::string_view name) {
  state& s = *state_;
  part_mesh& m = s.mesh;
  // Of headers with no triangle line between them only the last is kept: it begins the solid
  // that the next triangles are in, and the others would cost memory for every line of an
  // input of nothing but headers.
  if (!m.solids.empty() && !s.triangle_since_header)
    m.solids.back().name.assign(name);
  else
    m.solids.push_back({static_cast<std::uint32_t>(m.triangles.size()), std::string(name)});
  s.triangle_since_header = false;
}

void part_builder::triangle(int colour, const vertex& a, const vertex& b, const vertex& c) {
  state& s = *state_;
  vertex corners[3] = {a, b, c};
  if (s.format.moves())
    for (vertex& corner : corners) corner = s.format.moved(corner);
  s.take(colour, corners);
}

void part_builder::triangle(int colour, std::span<const float, 9> xyz) {
  vertex corners[3];
  for (int k = 0; k < 3; ++k) corners[k] = {xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]};
  triangle(colour, corners[0], corners[1], corners[2]);
}

bool part_builder::finish() {
  state& s = *state_;
  // The tables are needed no more: their memory is free for the next phases.
  s.welding.reset();
  s.recent.reset();
  return !s.too_large;
}

void part_builder::state::take(int colour, const vertex (&corners)[3]) {
  triangle_since_header = true;
  if (colour < 0 || colour >= dropped || too_large) return;
  point p[3];
  std::optional<std::uint32_t> known[3];
  std::size_t slots[3];
  for (int k = 0; k < 3; ++k) {
    if (const recent_vertices::vertex* seen = recent->find(corners[k], slots[k])) {
      known[k] = seen->number;
      p[k] = {seen->rounded[0], seen->rounded[1], seen->rounded[2]};
    } else {
      p[k] = {round_fixed(corners[k][0], decimals), round_fixed(corners[k][1], decimals),
              round_fixed(corners[k][2], decimals)};
    }
  }
  facetor::triangle t{};
  // Rounding may leave a triangle flat, or with two corners at one point: it is dropped then.
  const facet_shape shape = shape_of(p, t.normal);
  if (!shape.has_area) {
    ++mesh.degenerate;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    if (!known[k]) {
      known[k] = vertex_of(p[k]);
      if (!known[k]) {
        too_large = true;
        return;
      }
      recent->add(slots[k], corners[k], {*known[k], {p[k].x, p[k].y, p[k].z}});
    }
    t.v[k] = *known[k];
  }
  if (mesh.triangles.size() >= limits.triangles) {
    too_large = true;
    return;
  }
  if (!mesh.has_origin) mesh.origin = p[0];
  mesh.has_origin = true;
  // One colour for the whole part, unless the solid names' colours are asked for: then a model
  // can recolour the part, and no crease between colours gets a line.
  t.colour = static_cast<std::uint16_t>(options.solid_colours ? colour : options.colour);
  mesh.slivers += shape.thin && sliver_edge(p) >= 0;
  add_volume(mesh.six_volume, p, mesh.origin);
  mesh.triangles.push_back(t);
}

std::optional<std::uint32_t> part_builder::state::vertex_of(const point& p) {
  const std::uint64_t hash = point_hash(p.x, p.y, p.z, mesh.seed);
  // Rounded coordinates are never NaN and never -0, so equal values are equal points.
  auto is_point = [this, &p](std::uint32_t v) {
    const point& q = mesh.points[v];
    return q.x == p.x && q.y == p.y && q.z == p.z;
  };
  std::size_t slot;
  if (std::optional<std::uint32_t> known = welding->find(hash, is_point, slot)) return known;
  if (mesh.points.size() >= limits.vertices) return std::nullopt;
  const auto v = static_cast<std::uint32_t>(mesh.points.size());
  mesh.points.push_back(p);
  welding->add(slot, hash, v);
  return v;
}

}  // namespace facetor
