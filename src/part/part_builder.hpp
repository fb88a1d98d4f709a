// Finished LDraw parts: the whole mesh held, welded, cleaned, certified for back-face culling,
// and outlined with edge and conditional lines. The builder is a receiver of the readers'
// typed triangles; the streaming writer knows nothing of parts. Its phases, one file each:
// intake.cpp (the triangles taken in, their vertices welded), cleaning.cpp (degenerate and
// duplicate triangles), edges.cpp (edges paired, creases turned into lines), junctions.cpp
// (T-junctions split), slivers.cpp (slivers collapsed), winding.cpp (closed pieces wound
// consistently and outside out), certificate.cpp (the BFC check: closed, consistently wound,
// outside out), quads.cpp (flat convex pairs of triangles joined into quads), texts.cpp (the
// origin moved, the vertices' texts), writing.cpp (header and body).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/triangle_sink.hpp"
#include "facetor/convert.hpp"

namespace facetor {

// --- What the part gets ----------------------------------------------------------------------

// The parts library's own licence text, which it requires of a part it takes in.
inline constexpr std::string_view default_license = "Licensed under CC BY 4.0 : see CAreadme.txt";
// The most characters (not bytes) a part's title may have in the parts library.
inline constexpr std::size_t title_limit = 64;
// The number of characters of UTF-8 `text`: its bytes other than continuation bytes.
constexpr std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Where a part's origin goes: where the mesh has it; at the top of its bounding box (-y is up
// in LDraw), centred in x and z, as library parts stand; at the bounding box's centre.
enum class part_origin { keep, top, centre };

// The header's texts, the numbers, the origin, the colours and the crease angle. Control
// characters in the texts become blanks, so that no text can start a line of its own.
struct part_options {
  std::string title{};   // "0 TITLE"; when empty, the name without its suffix, cut to
                         // title_limit characters
  std::string name{};    // "0 Name: NAME": the file's own name, without a folder
  std::string author{};  // "0 Author: AUTHOR"; the line stays, empty, when this is
  std::string license{default_license};  // "0 !LICENSE LICENSE", a line left out when empty
  std::string category{};                // "0 !CATEGORY CATEGORY", a line left out when empty
  int decimals = 3;  // coordinates rounded to this many places (0 to 6), as the library
                     // writes them; vertices are one when their rounded coordinates are equal,
                     // and creases within what the rounding can move them of edge_angle are
                     // conditional
  part_origin origin = part_origin::keep;  // moved by amounts rounded to `decimals`
  bool quads = true;  // two triangles that make one flat convex quadrilateral written as one
  bool solid_colours = false;  // keep the colours the solid names chose; else all in `colour`
  int colour = 16;             // LDraw's main colour, which a model using the part recolours
  double edge_angle = 30;      // degrees: creases sharper than this get edge lines, others
                               // conditional lines; below 0.1 degree (coplanar) none
};

// The name a part written to `dat_name` calls itself: the file's name without its folder; for
// standard output ("-"), the input's name with the suffix ".dat", or "out.dat".
std::string part_file_name(std::string_view stl_name, std::string_view dat_name);

// What cleaning, outlining and the certificate check found.
struct part_stats {
  std::uint64_t triangles = 0;           // triangle lines written
  std::uint64_t quads = 0;               // quad lines written, each in place of two triangles
  std::uint64_t degenerate = 0;          // dropped: two equal vertices or three on one line
  std::uint64_t duplicate = 0;           // dropped: the vertices of an earlier triangle
  std::uint64_t split_t_junctions = 0;   // vertices on another triangle's edge, split at
  std::uint64_t collapsed_slivers = 0;   // slivers (an angle under 0.025 degrees) removed,
                                         // each with the triangle across its shortest edge
  std::uint64_t slivers_left = 0;        // slivers that no collapse could remove
  std::uint64_t rewound = 0;             // triangles turned to agree with their closed piece
  std::uint64_t turned_inside_out = 0;   // closed pieces of negative volume turned round
  std::uint64_t edge_lines = 0;          // type 2 lines written
  std::uint64_t conditional_lines = 0;   // type 5 lines written
  std::uint64_t open_edges = 0;          // edges of one triangle
  std::uint64_t inconsistent_edges = 0;  // edges of two triangles running the same way
  std::uint64_t crowded_edges = 0;       // edges of more than two triangles
  double volume = 0;       // enclosed volume, negative when inside out; at least the smallest
                           // double of its sign when not zero, infinite when too large for one
  bool certified = false;  // "0 BFC CERTIFY CCW" was written
};

// How a conversion ended, plain or as a part.
enum class conversion_result {
  ok,
  read_failed,  // as convert_status says
  not_stl,
  write_failed,
  too_large,  // a part with more vertices or triangles than the limits allow
};

// The same of a plain conversion.
conversion_result result_of(convert_status status);

// --- The builder -----------------------------------------------------------------------------

// Told how far the work after the reading has come: a fraction from 0 to 1, a few times.
struct build_progress {
  virtual ~build_progress() = default;
  virtual void built(double fraction) = 0;
};

// The most vertices and triangles a part holds; a larger mesh is refused as too large.
struct part_limits {
  std::uint64_t vertices = (std::uint64_t{1} << 32) - 2;  // numbered in 32 bits
  std::uint64_t triangles = std::uint64_t{1} << 30;       // their corners numbered in 32 bits
};

// Takes what a reader reads, then writes the finished part. Vertices are one point when their
// three coordinates, moved as the options say, round to the same values; triangles with zero
// area once rounded or with the vertices of an earlier one are dropped. Of solid headers with
// no triangle between them only the last is kept.
class part_builder final : public triangle_sink {
 public:
  // `options` move the coordinates, as for the plain conversion; `part` says how the part is
  // rounded, placed and written.
  part_builder(const convert_options& options, const part_options& part,
               const part_limits& limits = {});
  ~part_builder() override;
  part_builder(const part_builder&) = delete;
  part_builder& operator=(const part_builder&) = delete;

  void solid_header(std::string_view name) override;
  void triangle(int colour, const vertex& a, const vertex& b, const vertex& c) override;
  void triangle(int colour, std::span<const float, 9> xyz) override;
  // True once the mesh is too large to hold.
  bool failed() const override;
  // The end of the input: false when the mesh is too large.
  bool finish() override;

  // Writes header, triangles and lines to `out`, and fills `stats`; tells `progress`, when
  // given, how far it has come. Call it once, after finish().
  conversion_result write_part(byte_sink& out, part_stats& stats,
                               build_progress* progress = nullptr);

  struct state;

 private:
  std::unique_ptr<state> state_;
};

// --- Conversion ------------------------------------------------------------------------------

// Converts an STL input as convert_stl does, into a finished part on `out`. `stats` counts
// the triangles written, those kept; `part_stats` says what the part got and why. `progress`,
// when given, hears how far the work after the reading has come.
conversion_result convert_part(byte_source& in, std::optional<std::uint64_t> size, byte_sink& out,
                               convert_stats& stats, const convert_options& options,
                               const part_options& part, part_stats& part_stats,
                               const part_limits& limits = {}, build_progress* progress = nullptr);

}  // namespace facetor
