// What the STL readers hand on: solid headers and triangles, typed. The plain writer turns them
// into lines at once; a part keeps them. Private to the core and the part builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "facetor/convert.hpp"

namespace facetor {

// --- Vertex texts ----------------------------------------------------------------------------

// One vertex as a triangle line holds it: " x y z", each coordinate as "%g" writes it (at most
// 14 characters with its blank), with room for the formatters' 8-byte stores.
struct vertex_text {
  static constexpr std::size_t copied = 48;  // bytes copied whatever the size: at least 42
  char bytes[64] = {};
  std::size_t size = 0;
};

// Coordinates scaled and turned as the options say, then written as "%g" writes them.
class vertex_formatter {
 public:
  explicit vertex_formatter(const convert_options& options);
  // False when the options leave every coordinate as read: a coordinate's text is then the
  // text of the number read, which need not pass through a double.
  bool moves() const { return moves_; }
  // The text of `v` in a triangle line.
  void write_vertex(const vertex& v, vertex_text& text) const;
  // `v` scaled and turned as the options say.
  vertex moved(const vertex& v) const;
  // The same for a vertex of binary STL: the text of the floats widened to double, by the
  // faster float formatter when the options move nothing.
  void write_vertex(std::span<const float, 3> xyz, vertex_text& text) const;

 private:
  convert_options options_;
  bool moves_;
};

// --- The readers' receiver -------------------------------------------------------------------

// Takes what a conversion reads, in the input's order. An ASCII triangle comes as its vertices'
// coordinates as read, a binary one as the nine floats of its record, x1 y1 z1 ... z3; neither
// moved yet by the options. (The plain writer, which the readers call directly, takes an ASCII
// triangle as its vertices' texts instead, made by the reader from the numbers' digits.)
class triangle_sink {
 public:
  virtual ~triangle_sink() = default;
  // A solid line's cleaned name.
  virtual void solid_header(std::string_view name) = 0;
  virtual void triangle(int colour, const vertex& a, const vertex& b, const vertex& c) = 0;
  virtual void triangle(int colour, std::span<const float, 9> xyz) = 0;
  // True once the receiver can take no more: reading on would be for nothing.
  virtual bool failed() const = 0;
  // Called once at the end of the input; false when anything failed.
  virtual bool finish() = 0;
};

// --- The readers -----------------------------------------------------------------------------
// As convert_stl, convert_ascii and convert_binary, for any receiver; the public functions are
// these with an ldraw_writer, whose calls are then direct.

template <class Out>
convert_status read_stl(byte_source& in, std::optional<std::uint64_t> size, Out& out,
                        convert_stats& stats, const convert_options& options);
template <class Out>
convert_status read_ascii(byte_source& in, Out& out, convert_stats& stats,
                          const convert_options& options);
template <class Out>
convert_status read_binary(byte_source& in, std::optional<std::uint64_t> facets, Out& out,
                           convert_stats& stats, const convert_options& options);

}  // namespace facetor
