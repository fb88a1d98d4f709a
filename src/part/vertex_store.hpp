// The vertices of a part as they are kept: their texts in blocks that grow without copying, a
// hash table from a key to vertex number, and the vertices last numbered. Private to the part
// builder.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/compat.hpp"
#include "part/pages.hpp"

namespace facetor {

// --- Storage that grows without copying ------------------------------------------------------
// A vector that doubles copies everything it holds and, for a moment, needs three times its
// size; blocks of fixed size keep the peak memory of a large mesh close to what it holds. A
// block is a huge page (where the system gives them), except the first: a small mesh touches
// only the small pages it fills.

// A new block, the first one in small pages; not zeroed, as it is filled from its start.
template <class T>
page_array<T> new_block(std::size_t size, std::size_t blocks_before) {
  return page_array<T>(size, blocks_before > 0, false, false);
}

template <class T>
class block_vector {
 public:
  std::size_t size() const { return size_; }
  void push_back(const T& value) {
    if (size_ == blocks_.size() * block_size)
      blocks_.push_back(new_block<T>(block_size, blocks_.size()));
    (*this)[size_++] = value;
  }
  T& operator[](std::size_t i) { return blocks_[i / block_size][i % block_size]; }
  const T& operator[](std::size_t i) const { return blocks_[i / block_size][i % block_size]; }
  // Gives back the memory of the blocks that hold only values before `i`, for a caller that
  // reads them in order once: those values are not to be read again.
  void release_before(std::size_t i) {
    for (std::size_t b = 0; b < i / block_size; ++b) blocks_[b] = {};
  }

 private:
  // As many as a block's bytes hold: a division by a constant, which is a shift for values
  // whose size is a power of two and a multiplication for others.
  static constexpr std::size_t block_size = block_bytes / sizeof(T);
  std::vector<page_array<T>> blocks_;
  std::size_t size_ = 0;
};

// Texts up to this long are copied as one piece of this size, which takes a few moves where a
// copy of any size takes a call: where a text is copied from or to, so many bytes are room.
inline constexpr std::size_t copy_piece = 32;
// Copies the `size` bytes at `text` to `out`; returns the end of the copy.
inline char* copy_text(char* out, const char* text, std::size_t size) {
  if (size <= copy_piece)
    std::memcpy(out, text, copy_piece);
  else
    std::memcpy(out, text, size);
  return out + size;
}

// Vertex texts, one after another in blocks of block_bytes, each after its length in two
// bytes; a text never spans two blocks, so it is one view. Positions are 32-bit: 4 GiB of
// texts, far more than memory holds for 32-bit vertex numbers.
class text_store {
 public:
  static constexpr std::size_t block_size = block_bytes;
  // Appends `text` (at most 65535 bytes, in a room of at least copy_piece bytes); its
  // position, or none when 4 GiB are used.
  std::optional<std::uint32_t> add(std::string_view text) {
    const std::size_t needs = 2 + std::max(text.size(), copy_piece);
    if (blocks_.empty() || block_size - used_ < needs) {
      if (blocks_.size() == max_blocks) return std::nullopt;
      blocks_.push_back(new_block<char>(block_size, blocks_.size()));
      used_ = 0;
    }
    char* at = blocks_.back().data() + used_;
    const auto size = static_cast<std::uint16_t>(text.size());
    std::memcpy(at, &size, 2);
    copy_text(at + 2, text.data(), text.size());
    const auto position = static_cast<std::uint32_t>((blocks_.size() - 1) * block_size + used_);
    used_ += 2 + text.size();
    return position;
  }
  // The text at `position`, with copy_piece bytes readable from its start.
  std::string_view text(std::uint32_t position) const {
    const char* at = blocks_[position / block_size].data() + position % block_size;
    std::uint16_t size;
    std::memcpy(&size, at, 2);
    return {at + 2, size};
  }

 private:
  static constexpr std::size_t max_blocks = (std::uint64_t{1} << 32) / block_size;
  std::vector<page_array<char>> blocks_;
  std::size_t used_ = 0;  // of the last block
};

// The longest vertex text kept: three fixed-point numbers of any double, each after a blank
// (a real part's take some 25 bytes).
inline constexpr std::size_t max_vertex_text = 960;

// --- Hashing ---------------------------------------------------------------------------------

inline std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51'afd7'ed55'8ccd;
  h ^= h >> 33;
  return h;
}

// The hash of a point's coordinates under `seed`. A seed drawn for each run keeps points
// crafted in advance from sharing their slots.
inline std::uint64_t point_hash(double x, double y, double z, std::uint64_t seed) {
  std::uint64_t h = mix(seed ^ 0x9e37'79b9'7f4a'7c15);
  for (double c : {x, y, z})
    h = mix((h ^ compat::bit_cast<std::uint64_t>(c)) * 0x94d0'49bb'1331'11eb);
  return h;
}

// The vertices numbered last, by the exact coordinates they were read with, and their rounded
// coordinates. An exporter writes each vertex of a mesh about six times, mostly close
// together; a hit here spares rounding its coordinates and searching the welding table. Each
// slot keeps the last vertex whose coordinates hash to it, so that crafted coordinates can
// only make it miss.
class recent_vertices {
 public:
  struct vertex {
    std::uint32_t number;
    std::array<double, 3> rounded;
  };
  // The vertex read with exactly `xyz` (bit for bit), when it is here; else none, and `slot`
  // is where add() keeps it.
  const vertex* find(const std::array<double, 3>& xyz, std::size_t& slot) const {
    std::uint64_t bits[3];
    std::memcpy(bits, xyz.data(), sizeof bits);
    // The top bits of products depend on every bit of the coordinates, those of floats
    // widened to doubles (whose low bits are zero) too.
    const std::uint64_t h = bits[0] * 0x9e37'79b9'7f4a'7c15 + bits[1] * 0xc2b2'ae3d'27d4'eb4f +
                            bits[2] * 0x1656'67b1'9e37'79f9;
    slot = static_cast<std::size_t>(h >> (64 - slot_bits));
    const entry& e = entries_[slot];
    if (e.known.number == empty || e.bits[0] != bits[0] || e.bits[1] != bits[1] ||
        e.bits[2] != bits[2])
      return nullptr;
    return &e.known;
  }
  void add(std::size_t slot, const std::array<double, 3>& xyz, const vertex& known) {
    std::memcpy(entries_[slot].bits, xyz.data(), sizeof entries_[slot].bits);
    entries_[slot].known = known;
  }

 private:
  // 4096 slots of a cache line each: within the processor's second-level cache.
  static constexpr int slot_bits = 12;
  static constexpr std::uint32_t empty = 0xFFFF'FFFF;
  struct alignas(64) entry {
    std::uint64_t bits[3];
    vertex known{empty, {}};
  };
  std::array<entry, std::size_t{1} << slot_bits> entries_{};
};

// Vertex numbers by a key (a vertex's point): open addressing with linear probing. A slot holds
// the number + 1 in its low half (0 is empty) and the upper half of the key's hash in its high
// half, so that a probe compares keys (a read far away in memory) only when the hashes agree,
// and growing needs no key at all. The table doubles at three quarters full.
class vertex_table {
 public:
  // The number of the vertex with key of hash `hash` for which `is_key(v)` says its key is the
  // one searched; else the slot where a new one goes, to be passed to add().
  template <class IsKey>
  std::optional<std::uint32_t> find(std::uint64_t hash, IsKey is_key, std::size_t& slot) {
    if ((filled_ + 1) * 4 > slots_.size() * 3) grow();
    const std::uint64_t tag = hash >> 32;
    for (slot = tag & mask(); slots_[slot] != 0; slot = (slot + 1) & mask()) {
      std::uint32_t v = static_cast<std::uint32_t>(slots_[slot]) - 1;
      if (slots_[slot] >> 32 == tag && is_key(v)) return v;
    }
    return std::nullopt;
  }
  void add(std::size_t slot, std::uint64_t hash, std::uint32_t v) {
    slots_[slot] = (hash >> 32) << 32 | (std::uint64_t{v} + 1);
    ++filled_;
  }

 private:
  std::size_t mask() const { return slots_.size() - 1; }
  void grow() {
    page_array<std::uint64_t> old = std::move(slots_);
    // Mapped in at once: the entries moved in touch every page of it.
    slots_ = page_array<std::uint64_t>(old.size() == 0 ? 1024 : old.size() * 2, true, true);
    for (std::uint64_t entry : old.span()) {
      if (entry == 0) continue;
      std::size_t slot = (entry >> 32) & mask();
      while (slots_[slot] != 0) slot = (slot + 1) & mask();
      slots_[slot] = entry;
    }
  }
  page_array<std::uint64_t> slots_;
  std::size_t filled_ = 0;
};

}  // namespace facetor
