// Kept vertex texts: packing, storage across blocks, and the table from text to number when
// hashes collide and the table grows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "part/vertex_store.hpp"

using namespace facetor;

namespace {

TEST(PackedText, UnpacksToWhatWasPacked) {
  const std::string texts[] = {"0",
                               "-1.5 2 3",
                               "1.23457e-05 -0 9.99999e+22",
                               "0123456789.-e+ ",
                               std::string(max_vertex_text, '7'),
                               std::string(max_vertex_text - 1, '-')};
  for (const std::string& text : texts) {
    char packed[max_packed];
    std::optional<std::string_view> kept = pack(text, packed);
    ASSERT_TRUE(kept) << text;
    EXPECT_EQ(kept->size(), (text.size() + 1) / 2);
    char room[max_vertex_text];
    EXPECT_EQ(std::string_view(room, unpack(*kept, room)), text);
  }
  // What "%g" writes for no finite number has no codes.
  for (std::string_view text : {"nan 1 2", "1 -inf 2", "1,5 2 3", "1\t2 3"}) {
    char packed[max_packed];
    EXPECT_FALSE(pack(text, packed)) << text;
  }
}

TEST(PackedText, EightAtATimeAgreesWithOneAtATime) {
  // Vertex texts of every length up to the longest kept, from the characters "%g" writes, in
  // a room whose bytes after the text are not packed characters.
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    std::size_t size = std::uniform_int_distribution<std::size_t>(1, max_vertex_text)(random);
    char room[max_vertex_text + 8];
    std::memset(room, '\xff', sizeof room);
    for (std::size_t k = 0; k < size; ++k)
      room[k] = packed_characters[std::uniform_int_distribution<std::size_t>(0, 14)(random)];
    std::string_view text(room, size);
    char plain[max_packed], fast[max_packed];
    std::optional<std::string_view> expected = pack(text, plain);
    ASSERT_TRUE(expected) << text;
    std::string_view packed = pack_number_text(text, fast);
    ASSERT_EQ(packed, *expected) << text;
    char unpacked[max_vertex_text];
    ASSERT_EQ(std::string_view(unpacked, unpack(packed, unpacked)), text);
  }
}

TEST(PointHash, PointsCraftedAgainstOneSeedScatterUnderAnother) {
  // Points picked because they share their first slot in a table of 1024 under one seed, as a
  // crafted file's would under a fixed hash, start in many slots under another seed.
  auto first_slot = [](double x, std::uint64_t seed) {
    return (point_hash(x, 1, 2, seed) >> 32) & 1023;
  };
  std::vector<double> crafted;
  for (int i = 0; crafted.size() < 64; ++i)
    if (first_slot(i * 0.001, 1) == 0) crafted.push_back(i * 0.001);
  std::set<std::uint64_t> slots;
  for (double x : crafted) slots.insert(first_slot(x, 2));
  EXPECT_GT(slots.size(), 40u);
}

// The text of number i, different for every i.
std::string text_of_number(std::size_t i) {
  return std::to_string(i) + " 0.5 -" + std::to_string(i % 7);
}

TEST(BlockStorage, ValuesAndTextsKeptAcrossBlocks) {
  // More than a block of each: 4-byte values fill one at half a million.
  block_vector<std::uint32_t> values;
  for (std::uint32_t i = 0; i < 1'200'000; ++i) values.push_back(i ^ 0x5555);
  ASSERT_EQ(values.size(), 1'200'000u);
  for (std::uint32_t i : {0u, 524'287u, 524'288u, 1'199'999u}) EXPECT_EQ(values[i], i ^ 0x5555);

  text_store texts;
  std::vector<std::uint32_t> positions;
  std::size_t bytes = 0;
  for (std::size_t i = 0; bytes < 2 * text_store::block_size + 1000; ++i) {
    // Each text in a room as the builder keeps them, which add() may read past the text.
    std::string text = text_of_number(i);
    char room[max_packed] = {};
    text.copy(room, text.size());
    positions.push_back(*texts.add({room, text.size()}));
    bytes += text.size();
  }
  for (std::size_t i = 0; i < positions.size(); ++i) {
    std::optional<std::uint32_t> next;
    if (i + 1 < positions.size()) next = positions[i + 1];
    ASSERT_EQ(texts.text(positions[i], next), text_of_number(i)) << i;
  }
}

TEST(VertexTable, CollidingHashesAndGrowthKeepEveryNumber) {
  // Many texts share each hash, so that every search meets other texts' slots with equal
  // tags; thousands of them make the table grow several times.
  std::vector<std::string> texts;
  auto is = [&texts](std::string_view text) {
    return [&texts, text](std::uint32_t v) { return texts[v] == text; };
  };
  auto hash_of = [](std::size_t i) { return (i % 5) * 0x9e37'79b9'7f4a'7c15; };
  vertex_table table;
  for (std::size_t i = 0; i < 5000; ++i) {
    std::string text = text_of_number(i);
    std::size_t slot = 0;
    ASSERT_FALSE(table.find(hash_of(i), is(text), slot)) << i;
    table.add(slot, hash_of(i), static_cast<std::uint32_t>(texts.size()));
    texts.push_back(text);
  }
  for (std::size_t i = 0; i < 5000; ++i) {
    std::size_t slot = 0;
    std::string text = text_of_number(i);
    std::optional<std::uint32_t> v = table.find(hash_of(i), is(text), slot);
    ASSERT_TRUE(v) << i;
    EXPECT_EQ(*v, i);
  }
  // A known text under another hash is not found, nor a new text under a known hash.
  std::size_t slot = 0;
  EXPECT_FALSE(table.find(hash_of(4), is(text_of_number(3)), slot));
  EXPECT_FALSE(table.find(hash_of(5000), is(text_of_number(5000)), slot));
}

}  // namespace
