// Intake and welding: the readers' triangles taken in, each vertex numbered by its text (a
// binary vertex first by its floats' bits), triangles without area dropped as they come.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "common/compat.hpp"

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

// The coordinates of a vertex's text "x y z", read once for each vertex kept.
point point_of(std::string_view packed) {
  char room[max_vertex_text];
  std::string_view text(room, static_cast<std::size_t>(unpack(packed, room) - room));
  double xyz[3] = {};
  for (double& c : xyz) {
    const std::size_t blank = std::min(text.find(' '), text.size());
    read_written_number(text.substr(0, blank), c);
    text.remove_prefix(std::min(blank + 1, text.size()));
  }
  return {xyz[0], xyz[1], xyz[2]};
}

// Whether a vertex text holds "inf" or "nan", which no finite number's "%g" text has.
bool not_finite(std::string_view text) {
  return std::memchr(text.data(), 'n', text.size()) != nullptr;
}

std::uint64_t float_hash(const std::uint32_t (&bits)[3], std::uint64_t seed) {
  return mix(mix(seed ^ (std::uint64_t{bits[0]} << 32 | bits[1])) ^ bits[2]);
}

}  // namespace

float_vertex_table::float_vertex_table() : slots_(1024, true, true) {}

std::optional<std::uint32_t> float_vertex_table::find(const std::uint32_t (&bits)[3],
                                                      std::uint64_t hash, std::size_t& slot) {
  if ((filled_ + 1) * 4 > slots_.size() * 3) grow();
  for (slot = hash & mask(); slots_[slot].v != 0; slot = (slot + 1) & mask())
    if (std::memcmp(slots_[slot].bits, bits, sizeof bits) == 0) return slots_[slot].v - 1;
  return std::nullopt;
}

void float_vertex_table::add(std::size_t slot, const std::uint32_t (&bits)[3], std::uint32_t v) {
  slots_[slot] = {{bits[0], bits[1], bits[2]}, v + 1};
  ++filled_;
}

void float_vertex_table::grow() {
  page_array<float_slot> old = std::move(slots_);
  slots_ = page_array<float_slot>(old.size() * 2, true, true);
  for (const float_slot& s : old.span()) {
    if (s.v == 0) continue;
    std::size_t i = float_hash(s.bits, seed_) & mask();
    while (slots_[i].v != 0) i = (i + 1) & mask();
    slots_[i] = s;
  }
}

part_builder::part_builder(const convert_options& options, const part_limits& limits)
    : state_(std::make_unique<state>(options)) {
  // Corners are numbered 3 t + k + 1 in 32 bits, vertices up to no_index - 1.
  state_->limits = {std::min(limits.vertices, part_limits{}.vertices),
                    std::min(limits.triangles, part_limits{}.triangles)};
  state_->mesh.seed = run_seed(state_.get());
  state_->tables->floats.seed_ = state_->mesh.seed;
}

part_builder::~part_builder() = default;

bool part_builder::failed() const { return state_->too_large; }

void part_builder::solid_header(std::string_view name) {
  state& s = *state_;
  s.number_pending();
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

void part_builder::triangle(int colour, const vertex_text& a, const vertex_text& b,
                            const vertex_text& c) {
  state& s = *state_;
  s.triangle_since_header = true;
  if (colour < 0 || colour >= dropped) return;
  pending_triangle& next = s.tables->pending[s.pending_count];
  next.colour = static_cast<std::uint16_t>(colour);
  next.floats = false;
  const vertex_text* texts[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    // The text as kept: without the blank that comes before it in a line.
    const std::string_view text(texts[k]->bytes + 1, texts[k]->size - 1);
    // Finite numbers as "%g" writes them pack eight characters at a time; "inf" and "nan"
    // (told by their 'n') do not pack, and make the triangle degenerate.
    if (not_finite(text)) {
      ++s.mesh.degenerate;
      return;
    }
    const std::string_view packed = pack_number_text(text, next.packed[k]);
    next.sizes[k] = static_cast<std::uint8_t>(packed.size());
    next.hashes[k] = text_hash(packed, s.mesh.seed);
    load_early(s.tables->texts.first_slot(next.hashes[k]));
  }
  if (++s.pending_count == pending_batch) s.number_pending();
}

void part_builder::triangle(int colour, std::span<const float, 9> xyz) {
  state& s = *state_;
  s.triangle_since_header = true;
  if (colour < 0 || colour >= dropped) return;
  pending_triangle& next = s.tables->pending[s.pending_count];
  next.colour = static_cast<std::uint16_t>(colour);
  std::memcpy(next.bits, xyz.data(), sizeof next.bits);
  for (int k = 0; k < 3; ++k) {
    next.hashes[k] = float_hash(next.bits[k], s.mesh.seed);
    load_early(s.tables->floats.first_slot(next.hashes[k]));
  }
  next.floats = true;
  if (++s.pending_count == pending_batch) s.number_pending();
}

bool part_builder::finish() {
  state& s = *state_;
  s.number_pending();
  // The tables are needed no more: their memory is free for the next phases.
  s.tables.reset();
  return !s.too_large;
}

void part_builder::state::number_pending() {
  // Each corner is searched for once for the whole batch first, so that the searches start
  // their loads early, and the coordinates of the vertices found too. A binary corner is
  // searched by its bits; for bits not found the text is made, to be searched for below.
  for (std::size_t i = 0; i < pending_count; ++i) {
    pending_triangle& next = tables->pending[i];
    for (int k = 0; k < 3; ++k) {
      std::size_t slot;
      if (!next.floats) {
        next.text_hashes[k] = next.hashes[k];
        next.known[k] =
            find_text({next.packed[k], next.sizes[k]}, next.hashes[k], slot).value_or(no_index);
      } else {
        next.known[k] = tables->floats.find(next.bits[k], next.hashes[k], slot).value_or(no_index);
        ++(next.known[k] != no_index ? float_hits : float_misses);
      }
      if (next.known[k] != no_index) {
        load_early(&mesh.points[next.known[k]]);
        continue;
      }
      if (!next.floats) continue;
      vertex_text text;
      const float xyz[3] = {compat::bit_cast<float>(next.bits[k][0]),
                            compat::bit_cast<float>(next.bits[k][1]),
                            compat::bit_cast<float>(next.bits[k][2])};
      format.write_vertex(xyz, text);
      const std::string_view written(text.bytes + 1, text.size - 1);
      next.finite[k] = !not_finite(written);
      if (!next.finite[k]) continue;
      std::string_view packed = pack_number_text(written, next.packed[k]);
      next.sizes[k] = static_cast<std::uint8_t>(packed.size());
      next.text_hashes[k] = text_hash(packed, mesh.seed);
      load_early(tables->texts.first_slot(next.text_hashes[k]));
    }
  }
  for (std::size_t i = 0; i < pending_count && !too_large; ++i) {
    pending_triangle& next = tables->pending[i];
    corner corners[3];
    for (int k = 0; k < 3; ++k) {
      corner& c = corners[k];
      if (next.known[k] != no_index) {
        c.v = next.known[k];
        c.p = mesh.points[c.v];
        continue;
      }
      // Searched again: an earlier triangle of the batch may have brought the vertex.
      if (next.floats) {
        if (std::optional<std::uint32_t> known =
                tables->floats.find(next.bits[k], next.hashes[k], c.float_slot)) {
          c.v = *known;
          c.p = mesh.points[c.v];
          continue;
        }
        c.new_bits = true;
        if (!next.finite[k]) {
          c.p = {NAN, NAN, NAN};  // a coordinate that is not finite: degenerate
          continue;
        }
      }
      c.packed = {next.packed[k], next.sizes[k]};
      if (std::optional<std::uint32_t> known =
              find_text(c.packed, next.text_hashes[k], c.text_slot)) {
        c.v = *known;
        c.p = mesh.points[c.v];
      } else {
        c.p = point_of(c.packed);
      }
    }
    keep(next, corners);
  }
  pending_count = 0;
}

std::optional<std::uint32_t> part_builder::state::find_text(std::string_view packed,
                                                            std::uint64_t hash, std::size_t& slot) {
  auto is_text = [this, packed](std::uint32_t v) {
    return same_packed_text(mesh.packed_text(v), packed);
  };
  return tables->texts.find(hash, is_text, slot);
}

void part_builder::state::keep(const pending_triangle& next, corner (&corners)[3]) {
  const point p[3] = {corners[0].p, corners[1].p, corners[2].p};
  facetor::triangle t{};
  if (!has_area(p, t.normal)) {
    ++mesh.degenerate;
    return;
  }
  // The slots that the searches found stay right while this triangle's vertices are added,
  // as an addition never grows a table, unless an earlier corner's addition took one.
  std::size_t taken_text_slots[3], taken_float_slots[3];
  int text_adds = 0, float_adds = 0;
  auto taken = [](const std::size_t* slots, int count, std::size_t slot) {
    return std::find(slots, slots + count, slot) != slots + count;
  };
  // Bits are kept when first seen while the table is small or its searches mostly find;
  // else (facets that share no vertices) only when seen again, their text then known, so that
  // the table costs no memory where it saves no time.
  const bool keep_new_bits = tables->floats.small() || float_hits * 4 >= float_misses;
  for (int k = 0; k < 3; ++k) {
    corner& c = corners[k];
    const bool text_known = c.v != no_index;
    if (!text_known) {
      std::optional<std::uint32_t> known;
      if (taken(taken_text_slots, text_adds, c.text_slot))
        known = find_text(c.packed, next.text_hashes[k], c.text_slot);
      if (known) {
        c.v = *known;
      } else {
        std::optional<std::uint32_t> position = mesh.texts.add(c.packed);
        if (!position || mesh.vertex_texts.size() >= limits.vertices) {
          too_large = true;
          return;
        }
        c.v = static_cast<std::uint32_t>(mesh.vertex_texts.size());
        mesh.vertex_texts.push_back(*position);
        mesh.points.push_back(c.p);
        tables->texts.add(c.text_slot, next.text_hashes[k], c.v);
        taken_text_slots[text_adds++] = c.text_slot;
      }
    }
    if (c.new_bits && (text_known || keep_new_bits)) {
      // Two corners of one triangle have different bits, or it would have no area.
      if (taken(taken_float_slots, float_adds, c.float_slot))
        tables->floats.find(next.bits[k], next.hashes[k], c.float_slot);
      tables->floats.add(c.float_slot, next.bits[k], c.v);
      taken_float_slots[float_adds++] = c.float_slot;
    }
    t.v[k] = c.v;
  }
  if (mesh.triangles.size() >= limits.triangles) {
    too_large = true;
    return;
  }
  if (!mesh.has_origin) mesh.origin = p[0];
  mesh.has_origin = true;
  t.colour = next.colour;
  add_volume(mesh.six_volume, p, mesh.origin);
  mesh.triangles.push_back(t);
}

}  // namespace facetor
