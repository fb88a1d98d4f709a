// The conversion core: reads STL, writes LDraw, chooses colours. It opens no files and prints
// nothing; it reads from a byte_source, writes to a byte_sink and answers with a status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace facetor {

// --- Colour rule -----------------------------------------------------------------------------

// The colour in force after a solid line naming `name` (cleaned, not empty), given the colour
// in force before it.
[[nodiscard]] int solid_colour(std::string_view name, int colour_in_force);

// The colour in force when a conversion begins.
inline constexpr int initial_colour = 11;

// --- Byte streams ----------------------------------------------------------------------------

// Where the converter reads from: read() fills a prefix of `into` and returns its length,
// 0 at the end of the input, or -1 on a read error.
struct byte_source {
  virtual ~byte_source() = default;
  virtual std::ptrdiff_t read(std::span<char> into) = 0;
};

// Where the converter writes to: write() takes all of `bytes` or returns false.
struct byte_sink {
  virtual ~byte_sink() = default;
  virtual bool write(std::span<const char> bytes) = 0;
};

// Fills `into` unless the input ends first; returns the count read, or -1 on a read error.
[[nodiscard]] std::ptrdiff_t read_fully(byte_source& in, std::span<char> into);

// --- ASCII STL lines -------------------------------------------------------------------------

// A point of the mesh: x, y, z, as read from either kind of STL.
using vertex = std::array<double, 3>;

enum class stl_line_kind { other, solid, endsolid, vertex };

// What one line of ASCII STL is to the converter.
struct stl_line {
  stl_line_kind kind = stl_line_kind::other;
  std::string_view name;  // a solid line's cleaned name: a view into the line given
  vertex xyz = {};        // a vertex line's coordinates
};

// Classifies one line of ASCII STL (without its LF) by its first word, A-Z folded: "solid",
// "endsolid" or "vertex" and a blank or tab; a vertex line needs three numbers after it. The
// line is cleaned first (cut at its first NUL or CR, blanks and tabs trimmed).
[[nodiscard]] stl_line classify_stl_line(std::string_view raw);

// --- Conversion ------------------------------------------------------------------------------

enum class convert_status {
  ok,
  read_failed,  // the input could not be read, or ended before its stated size
  not_stl,      // binary-looking bytes that are no whole binary STL file
  write_failed,
};

// How coordinates change on their way out, and the colour in force at the start. The defaults
// pass coordinates through unchanged.
struct convert_options {
  double scale = 1;   // every coordinate is multiplied by it; finite and above 0
  bool z_up = false;  // the mesh stands with +Z up: (x, y, z) becomes (x, -z, y), after scaling
  int colour = initial_colour;  // until a solid's name picks one; binary input keeps it
};

// What a conversion wrote and what it dropped.
struct convert_stats {
  std::uint64_t solids = 0;          // solid headers written
  std::uint64_t triangles = 0;       // triangle lines written
  std::uint64_t short_groups = 0;    // groups of one or two vertices, dropped
  std::uint64_t long_groups = 0;     // groups of four or more: extra vertices ignored
  std::uint64_t cut_off_groups = 0;  // groups ended by a solid or end-solid line or the end
  std::uint64_t facet_lines = 0;     // ASCII lines whose first word is "facet": they carry no
                                     // data, but show that the input is meant as STL
};

// Which reader an input needs, told from its size and its first bytes.
enum class stl_kind { ascii, binary, broken };
struct stl_layout {
  stl_kind kind = stl_kind::ascii;
  std::uint64_t facets = 0;  // for binary: the number of 50-byte records to read
};

// Size of the binary header: 80 free bytes and a little-endian 32-bit facet count.
inline constexpr std::size_t binary_header_size = 84;
inline constexpr std::size_t binary_record_size = 50;

// A regular input of `size` bytes whose first bytes are `head` (min(size, 84) of them) is
// binary when its size is 84 + 50 * N for the count N it states, or when `head` holds a NUL
// (no text has one) and its size is 84 + 50 * k for some k; then k records are read. Other
// inputs with a NUL in `head` are broken; everything else is ASCII.
[[nodiscard]] stl_layout detect_layout(std::span<const char> head, std::uint64_t size);

// Converts an STL input of either kind into LDraw lines on `out`. `size` is the input's size
// when it is a regular file or a text in memory, and decides binary by the rules above; an
// input without one, such as a pipe, is binary when its first 84 bytes hold a NUL, and is then
// read to its end (not_stl when its length is not 84 + 50 * k). A UTF-8 byte order mark at
// the start of ASCII input is skipped. The first failed write ends the conversion at once.
[[nodiscard]] convert_status convert_stl(byte_source& in, std::optional<std::uint64_t> size,
                                         byte_sink& out, convert_stats& stats,
                                         const convert_options& options = {});

// Converts ASCII STL text from `in`, streaming. Lines end at LF; a CR or NUL on a line cuts
// it there. Memory stays bounded by the longest solid or vertex line (about its length); other
// lines pass in constant memory, whatever their length.
[[nodiscard]] convert_status convert_ascii(byte_source& in, byte_sink& out, convert_stats& stats,
                                           const convert_options& options = {});

// Converts a binary STL input positioned at its first byte: one triangle line in the options'
// colour per record. With `facets`, that many records are read after the header (read_failed when
// the input ends before); without, records are read to the end of the input, whose length must be
// 84 + 50 * k (not_stl otherwise).
[[nodiscard]] convert_status convert_binary(byte_source& in, std::optional<std::uint64_t> facets,
                                            byte_sink& out, convert_stats& stats,
                                            const convert_options& options = {});

// --- Conversion in memory --------------------------------------------------------------------
// A convenience for programs that hold the whole STL file already (and for the tests): the
// same code path as a file, with the text's size standing for the file's.

// Converts an STL file held in memory, of either kind, appending the LDraw lines to `ldraw`.
[[nodiscard]] convert_status convert_memory(std::string_view stl, std::string& ldraw,
                                            convert_stats& stats,
                                            const convert_options& options = {});
// convert_memory's output alone; empty for an input that is not STL.
[[nodiscard]] std::string convert_text(std::string_view stl, const convert_options& options = {});

}  // namespace facetor
