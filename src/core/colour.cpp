// The colour rule: a solid's name picks the LDraw colour of its triangles.
#include "facetor/convert.hpp"
#include "facetor/string.hpp"

namespace facetor {

namespace {

constexpr int support_rod_colour = 15;    // white
constexpr int helix_or_ring_colour = 14;  // yellow
constexpr int barrel_colour = 6;          // brown
constexpr int out_of_range_colour = initial_colour;

}  // namespace

int solid_colour(std::string_view name, int colour_in_force) {
  if (in_string(name.substr(0, 11), "support_rod") == 0) return support_rod_colour;

  if (std::size_t underscore = name.rfind('_'); underscore != std::string_view::npos) {
    std::string_view suffix = name.substr(underscore + 1);
    // Integer tokens clamp to the int range, so a huge suffix lands outside 0-15 as well.
    if (int value = 0;
        is_an_integer(suffix) && string_read_integers(suffix, std::span(&value, 1)) == 1)
      return value >= 0 && value <= 15 ? value : out_of_range_colour;
  }

  if (in_string(name, "helix") >= 0 || in_string(name, "ring") >= 0) return helix_or_ring_colour;
  if (in_string(name, "barrel") >= 0) return barrel_colour;
  return colour_in_force;
}

}  // namespace facetor
