#include <gtest/gtest.h>

#include "facetor/convert.hpp"

using namespace facetor;

namespace {

TEST(SolidColour, RulesInOrder) {
  struct row {
    std::string_view name;
    int before, after;
  };
  const row rows[] = {
      {"cube", 11, 11},  // no rule: the colour in force stays
      {"cube", 4, 4},
      {"support_rod", 11, 15},
      {"Support_Rod_12", 11, 15},  // the prefix wins over the number suffix
      {"SUPPORT_RODS", 11, 15},
      {"support rod", 3, 3},  // a blank is not the prefix's underscore
      {"support_ro", 3, 3},
      {"part_12", 11, 12},
      {"part_07", 11, 7},
      {"part_+5", 11, 5},
      {"part_0", 11, 0},
      {"part_15", 11, 15},
      {"part_16", 4, 11},  // an integer suffix outside 0-15 gives 11
      {"part_-1", 4, 11},
      {"part_99999999999999999999", 4, 11},  // beyond the int range
      {"part_-99999999999999999999", 4, 11},
      {"helix_99", 4, 11},  // the suffix decides before the words
      {"helix_a", 11, 14},
      {"ring_", 11, 14},  // an empty suffix is not an integer
      {"a_5_b", 2, 2},    // only the text after the last underscore counts
      {"ring_5_b", 2, 14},
      {"Spring", 11, 14},
      {"bearing", 11, 14},
      {"xHeLiXx", 11, 14},
      {"BARREL_top", 11, 6},
      {"barrel ring", 11, 14},  // ring is tried before barrel
      {"gear_2a", 9, 9},
      {"gear_ 2", 9, 9},
      {"_7", 9, 7},
  };
  for (const row& r : rows)
    EXPECT_EQ(solid_colour(r.name, r.before), r.after) << r.name << " after colour " << r.before;
}

TEST(SolidColour, ColourInForceCarriesAcrossSolids) {
  struct row {
    std::string_view name;
    int colour;
  };
  const row solids[] = {{"barrel", 6}, {"cube", 6},     {"gear_3", 3},
                        {"cube2", 3},  {"part_16", 11}, {"cube3", 11}};
  int colour = initial_colour;
  for (const row& solid : solids) {
    colour = solid_colour(solid.name, colour);
    EXPECT_EQ(colour, solid.colour) << solid.name;
  }
}

TEST(SolidColour, TheStartingColourIsAnOption) {
  // Before any solid, and for binary input, which has none, the option's colour is in force;
  // solid names choose as before, and a name that keeps the colour keeps the option's.
  std::string ascii =
      "vertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n"
      "solid window_15\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n"
      "solid cube\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\nendloop\n";
  EXPECT_EQ(convert_text(ascii, {.colour = 16}),
            "3 16 1 2 3 4 5 6 7 8 9\n\n0 solid window_15\n\n3 15 1 2 3 4 5 6 7 8 9\n"
            "\n0 solid cube\n\n3 15 1 2 3 4 5 6 7 8 9\n");
  EXPECT_EQ(convert_text("solid cube\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n",
                         {.colour = 511}),
            "\n0 solid cube\n\n3 511 0 0 0 1 0 0 0 1 0\n");
  std::string binary(80, '\0');
  binary += std::string("\1\0\0\0", 4) + std::string(50, '\0');
  EXPECT_EQ(convert_text(binary, {.colour = 16}), "3 16 0 0 0 0 0 0 0 0 0\n");
  EXPECT_EQ(convert_text(binary), "3 11 0 0 0 0 0 0 0 0 0\n");
}

}  // namespace
