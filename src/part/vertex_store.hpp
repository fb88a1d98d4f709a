// The vertices of a part as they are kept: their texts packed two characters to a byte in
// blocks that grow without copying, and a hash table from a key to vertex number. Private to
// the part builder.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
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

 private:
  // A power of two, so that finding a value takes a shift, not a division; a block's bytes
  // hold it, their last eighth unused for values of 28 bytes.
  static constexpr std::size_t block_size = std::bit_floor(block_bytes / sizeof(T));
  std::vector<page_array<T>> blocks_;
  std::size_t size_ = 0;
};

// Packed vertex texts, one after another in blocks of block_bytes; a text never spans two
// blocks, so it is one view. Positions are 32-bit: 4 GiB of texts, far more than memory holds
// for 32-bit vertex numbers.
class text_store {
 public:
  static constexpr std::size_t block_size = block_bytes;
  // A text up to this long is copied as one piece of this size, which takes a few moves where
  // a copy of any size takes a loop; it may reach past the text into the room after it.
  static constexpr std::size_t copy_piece = 32;
  // Appends `text` (at most block_size - copy_piece bytes, in a room of at least copy_piece
  // bytes); its position, or none when 4 GiB are used.
  std::optional<std::uint32_t> add(std::string_view text) {
    if (blocks_.empty() || block_size - used_.back() < std::max(text.size(), copy_piece)) {
      if (blocks_.size() == max_blocks) return std::nullopt;
      blocks_.push_back(new_block<char>(block_size, blocks_.size()));
      used_.push_back(0);
    }
    std::size_t block = blocks_.size() - 1;
    if (text.size() <= copy_piece)
      std::memcpy(blocks_[block].data() + used_[block], text.data(), copy_piece);
    else
      std::memcpy(blocks_[block].data() + used_[block], text.data(), text.size());
    std::uint32_t position = static_cast<std::uint32_t>(block * block_size + used_[block]);
    used_[block] += text.size();
    return position;
  }
  // The text from `position` to `next`, the position of the text added after it, or to the end
  // of its block's texts.
  std::string_view text(std::uint32_t position, std::optional<std::uint32_t> next) const {
    std::size_t block = position / block_size, offset = position % block_size;
    std::size_t end = next && *next / block_size == block ? *next % block_size : used_[block];
    return {blocks_[block].data() + offset, end - offset};
  }

 private:
  static constexpr std::size_t max_blocks = (std::uint64_t{1} << 32) / block_size;
  std::vector<page_array<char>> blocks_;
  std::vector<std::size_t> used_;
};

// --- Packed texts ----------------------------------------------------------------------------
// Vertex texts are kept as four-bit codes, two to a byte, which halves the memory that grows
// with the mesh: one code for each character of a finite number's text and for the blank
// between coordinates, and a last code that fills the last byte of an odd-length text. Each
// code is its character's low four bits, but for the blank and 'e', whose low bits are those
// of '0' and '5': so eight characters are packed at a time with a few operations.

inline constexpr std::string_view packed_characters = "0123456789 +e-.";
inline constexpr std::uint8_t filler = 15;
// The longest vertex text kept: three fixed-point numbers of any double with their blanks
// (a real part's take some 25 bytes).
inline constexpr std::size_t max_vertex_text = 960;
inline constexpr std::size_t max_packed = max_vertex_text / 2;

inline constexpr std::array<std::uint8_t, 256> character_codes = [] {
  std::array<std::uint8_t, 256> codes{};
  codes.fill(filler);
  for (std::size_t i = 0; i < packed_characters.size(); ++i)
    codes[static_cast<unsigned char>(packed_characters[i])] = static_cast<std::uint8_t>(i);
  return codes;
}();

// Packs `text` (at most max_vertex_text bytes) into `out`; none when a character has no code.
inline std::optional<std::string_view> pack(std::string_view text,
                                            std::span<char, max_packed> out) {
  for (std::size_t i = 0; i < text.size(); i += 2) {
    std::uint8_t high = character_codes[static_cast<unsigned char>(text[i])];
    std::uint8_t low =
        i + 1 < text.size() ? character_codes[static_cast<unsigned char>(text[i + 1])] : filler;
    if (high == filler || (low == filler && i + 1 < text.size())) return std::nullopt;
    out[i / 2] = static_cast<char>(high << 4 | low);
  }
  return std::string_view(out.data(), (text.size() + 1) / 2);
}

// Packs `text` (at most max_vertex_text bytes, each one of packed_characters) into `out` as
// pack() does, eight characters at a time on a little-endian machine: the seven bytes after
// `text` must be readable.
inline std::string_view pack_number_text(std::string_view text, std::span<char, max_packed> out) {
  if constexpr (std::endian::native != std::endian::little) return *pack(text, out);
  constexpr std::uint64_t ones = 0x0101'0101'0101'0101;
  for (std::size_t i = 0; i < text.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text.data() + i, 8);
    // Among the packed characters only 'e' has bit 6, only the blank none of the low five.
    std::uint64_t e = chunk >> 6 & ones;
    std::uint64_t low5 = chunk & 0x1F * ones;
    std::uint64_t blank = ((low5 + 0x7F * ones) >> 7 & ones) ^ ones;
    std::uint64_t codes = (chunk & 0x0F * ones) ^ (e * 9) ^ (blank * 0x0A);
    // The two codes of each pair of bytes into the pair's first byte, then the four pairs'
    // bytes side by side.
    std::uint64_t pairs = ((codes << 4) | (codes >> 8)) & 0x00FF'00FF'00FF'00FF;
    pairs = (pairs | pairs >> 8) & 0x0000'FFFF'0000'FFFF;
    pairs = (pairs | pairs >> 16) & 0xFFFF'FFFF;
    auto four = static_cast<std::uint32_t>(pairs);
    std::memcpy(out.data() + i / 2, &four, 4);
  }
  if (text.size() % 2) {
    char& last = out[text.size() / 2];
    last = static_cast<char>((static_cast<unsigned char>(last) & 0xF0) | filler);
  }
  return std::string_view(out.data(), (text.size() + 1) / 2);
}

// The two characters of each packed byte; a filler's character is written, then taken back.
inline constexpr std::array<std::array<char, 2>, 256> character_pairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t code = 0; code < 256; ++code)
    for (std::size_t half : {0u, 1u}) {
      std::size_t c = half == 0 ? code >> 4 : code & 0xF;
      pairs[code][half] = c < packed_characters.size() ? packed_characters[c] : ' ';
    }
  return pairs;
}();

// Writes the text that pack() packed into `packed` at `out`, which has room for
// max_vertex_text bytes; returns the end of what it wrote.
inline char* unpack(std::string_view packed, char* out) {
  auto pair = [](char byte) {
    std::uint16_t two;
    std::memcpy(&two, character_pairs[static_cast<unsigned char>(byte)].data(), 2);
    return std::uint64_t{two};
  };
  // Four bytes at a time into one store of eight characters.
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= packed.size(); i += 4, out += 8) {
      std::uint64_t eight = pair(packed[i]) | pair(packed[i + 1]) << 16 |
                            pair(packed[i + 2]) << 32 | pair(packed[i + 3]) << 48;
      std::memcpy(out, &eight, 8);
    }
  }
  for (; i < packed.size(); ++i, out += 2)
    std::memcpy(out, character_pairs[static_cast<unsigned char>(packed[i])].data(), 2);
  if (!packed.empty() && (static_cast<unsigned char>(packed.back()) & 0xF) == filler) --out;
  return out;
}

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
