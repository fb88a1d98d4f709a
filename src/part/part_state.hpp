// What a part builder holds between its calls: the mesh, and while the input lasts the tables
// that weld its vertices. Private to the part builder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/triangle_sink.hpp"
#include "part/mesh.hpp"
#include "part/part_builder.hpp"

namespace facetor {

// Vertex numbers by the bits of a binary vertex's three floats: open addressing with linear
// probing, doubling at three quarters full. Bits that differ may still make one text (1 and
// 1.0000001 are both "1"), so a miss here is looked up by text.
class float_vertex_table {
 public:
  float_vertex_table();
  // The number of the vertex of `bits`, whose hash is `hash`; else the slot where a new one
  // goes, to be passed to add().
  std::optional<std::uint32_t> find(const std::uint32_t (&bits)[3], std::uint64_t hash,
                                    std::size_t& slot);
  // Where a search for `hash` begins, for the caller to load early.
  const void* first_slot(std::uint64_t hash) const { return &slots_[hash & mask()]; }
  void add(std::size_t slot, const std::uint32_t (&bits)[3], std::uint32_t v);
  // Below 64 Ki slots (1 MiB), which any mesh may fill.
  bool small() const { return slots_.size() < (std::size_t{1} << 16); }

  std::uint64_t seed_ = 0;  // the run's seed, for moving slots when the table grows

 private:
  struct float_slot {
    std::uint32_t bits[3];
    std::uint32_t v;  // the vertex number + 1; 0 is empty
  };
  std::size_t mask() const { return slots_.size() - 1; }
  void grow();
  page_array<float_slot> slots_;
  std::size_t filled_ = 0;
};

// A triangle taken whose vertices are still to be numbered. Each search of a table larger than
// the caches waits for memory: a batch of triangles starts all its loads before the first
// search.
struct pending_triangle {
  std::uint16_t colour;
  bool floats = false;           // a binary triangle: `bits` hold it, its texts are still to make
  std::uint32_t bits[3][3];      // the floats' bits, for a binary triangle
  std::uint64_t hashes[3];       // of the bits for a binary triangle, else of the texts
  std::uint32_t known[3];        // a binary corner's vertex found by its bits, or no_index
  bool finite[3];                // a binary corner's text is that of finite numbers
  std::uint64_t text_hashes[3];  // of the packed texts
  std::uint8_t sizes[3];         // of the packed texts
  char packed[3][max_packed];
};
constexpr std::size_t pending_batch = 32;

// A corner of a triangle being numbered: its vertex if known, else its packed text to keep;
// its coordinates either way.
struct corner {
  std::uint32_t v = no_index;
  point p{};
  std::string_view packed;
  bool new_bits = false;       // a binary vertex whose bits the float table lacks
  std::size_t text_slot = 0;   // where a new text goes in the text table
  std::size_t float_slot = 0;  // where new bits go in the float table
};

// The tables needed while the input lasts.
struct intake_tables {
  vertex_table texts;         // vertex numbers by packed text
  float_vertex_table floats;  // vertex numbers by floats' bits (binary input)
  std::array<pending_triangle, pending_batch> pending{};
};

struct part_builder::state {
  explicit state(const convert_options& options) : format(options) {}

  part_mesh mesh;
  std::unique_ptr<intake_tables> tables = std::make_unique<intake_tables>();
  std::size_t pending_count = 0;
  bool triangle_since_header = false;  // a triangle came after the last header
  bool too_large = false;
  std::uint64_t float_hits = 0;    // binary corners found by their bits
  std::uint64_t float_misses = 0;  // and not found
  part_limits limits;
  vertex_formatter format;  // binary vertices' texts, as the plain conversion writes them

  // Numbers the pending triangles' vertices and keeps the triangles.
  void number_pending();
  std::optional<std::uint32_t> find_text(std::string_view packed, std::uint64_t hash,
                                         std::size_t& slot);
  // Keeps the triangle of `corners` when it has area, numbering its new vertices.
  void keep(const pending_triangle& next, corner (&corners)[3]);
};

}  // namespace facetor
