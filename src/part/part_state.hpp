// What a part builder holds between its calls: the mesh, and while the input lasts the table
// that welds its vertices. Private to the part builder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/triangle_sink.hpp"
#include "part/fixed_number.hpp"
#include "part/mesh.hpp"
#include "part/part_builder.hpp"

namespace facetor {

struct part_builder::state {
  state(const convert_options& convert, const part_options& part)
      : format(convert),
        options(part),
        decimals(std::clamp(part.decimals, 0, max_fixed_decimals)) {}

  part_mesh mesh;
  std::unique_ptr<vertex_table> welding = std::make_unique<vertex_table>();  // by rounded point
  std::unique_ptr<recent_vertices> recent = std::make_unique<recent_vertices>();  // as read
  bool triangle_since_header = false;  // a triangle came after the last header
  bool too_large = false;
  part_limits limits;
  vertex_formatter format;  // moves the coordinates as the options say
  part_options options;
  int decimals;

  // Keeps the triangle of `corners` (moved, not yet rounded) when it has area once rounded.
  void take(int colour, const vertex (&corners)[3]);
  // The number of the vertex at rounded point `p`, a new one when none is there yet; none when
  // the mesh has as many vertices as its limits allow.
  std::optional<std::uint32_t> vertex_of(const point& p);
};

}  // namespace facetor
