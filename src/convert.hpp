// The conversion core: reads STL, writes LDraw, chooses colours. It opens no files and prints
// nothing; it reads from a byte_source, writes to a byte_sink and answers with a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// --- Colour rule -----------------------------------------------------------------------------

// The colour in force after a solid line naming `name` (cleaned, not empty), given the colour
// in force before it.
int solid_colour(std::string_view name, int colour_in_force);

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

// --- Conversion ------------------------------------------------------------------------------

enum class convert_status { ok, read_failed, write_failed };

// How coordinates change on their way out. The defaults pass them through unchanged.
struct convert_options {
  double scale = 1;   // every coordinate is multiplied by it; finite and above 0
  bool z_up = false;  // the mesh stands with +Z up: (x, y, z) becomes (x, -z, y), after scaling
};

// What a conversion wrote and what it dropped.
struct convert_stats {
  std::uint64_t solids = 0;          // solid headers written
  std::uint64_t triangles = 0;       // triangle lines written
  std::uint64_t short_groups = 0;    // groups of one or two vertices, dropped
  std::uint64_t long_groups = 0;     // groups of four or more: extra vertices ignored
  std::uint64_t cut_off_groups = 0;  // groups ended by a solid or end-solid line or the end
};

// Converts ASCII STL text from `in` into LDraw lines on `out`, streaming: memory stays bounded
// by the longest line. Lines end at LF; any CR, NUL and what follows it on a line is ignored.
convert_status convert_ascii(byte_source& in, byte_sink& out, convert_stats& stats,
                             const convert_options& options = {});

// Converts an ASCII STL text held in memory; the same code path as convert_ascii.
std::string convert_text(std::string_view stl, const convert_options& options = {});
