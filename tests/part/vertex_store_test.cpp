// Kept vertices: texts stored across blocks, the table from key to number when hashes collide
// and the table grows, and the cache of the vertices numbered last.
#include <gtest/gtest.h>

#include <array>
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
    char room[max_vertex_text + copy_piece] = {};
    text.copy(room, text.size());
    positions.push_back(*texts.add({room, text.size()}));
    bytes += text.size();
  }
  for (std::size_t i = 0; i < positions.size(); ++i)
    ASSERT_EQ(texts.text(positions[i]), text_of_number(i)) << i;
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

TEST(RecentVertices, FindsTheLastVertexOfEachCoordinatesBitForBit) {
  recent_vertices recent;
  std::size_t slot = 0;
  auto number_of = [&recent,
                    &slot](const std::array<double, 3>& xyz) -> std::optional<std::uint32_t> {
    const recent_vertices::vertex* seen = recent.find(xyz, slot);
    if (!seen) return std::nullopt;
    return seen->number;
  };
  const std::array<double, 3> a{1.5, -2, 3}, negative_zero{-0.0, 0, 0}, zero{0, 0, 0};
  EXPECT_FALSE(number_of(a));
  recent.add(slot, a, {7, {1.5, -2, 3}});
  ASSERT_EQ(number_of(a), std::optional<std::uint32_t>(7));
  EXPECT_EQ(recent.find(a, slot)->rounded, a);
  // Coordinates equal in value but not in bits are other coordinates: -0 is not 0.
  ASSERT_FALSE(number_of(negative_zero));
  recent.add(slot, negative_zero, {8, zero});
  EXPECT_FALSE(number_of(zero));
  EXPECT_EQ(number_of(negative_zero), std::optional<std::uint32_t>(8));
  // Many more vertices than slots: each found is the one added with its coordinates, and the
  // latest of them keep theirs.
  std::mt19937_64 random(5);
  std::vector<std::array<double, 3>> points;
  for (std::uint32_t v = 0; v < 20000; ++v) {
    // Floats widened to doubles, whose low bits are zero, as binary files give them.
    auto coordinate = [&random] {
      return static_cast<double>(static_cast<float>(static_cast<int>(random() % 2000) - 1000) / 8);
    };
    points.push_back({coordinate(), coordinate(), coordinate()});
    if (!number_of(points.back())) recent.add(slot, points.back(), {v, points.back()});
  }
  std::size_t found = 0;
  for (std::uint32_t v = 0; v < points.size(); ++v)
    if (std::optional<std::uint32_t> known = number_of(points[v])) {
      ASSERT_EQ(points[*known], points[v]) << v;
      ++found;
    }
  EXPECT_GT(found, 1000u);
}

}  // namespace
