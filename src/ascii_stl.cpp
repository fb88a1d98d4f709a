// ASCII STL reading: lines split out of large blocks, classified by their first word.
#include <algorithm>
#include <cstring>
#include <vector>

#include "convert.hpp"
#include "ldraw_writer.hpp"
#include "string.hpp"

namespace {

constexpr std::size_t initial_block = std::size_t{1} << 20;

// True when `line` starts with `keyword` (lower case), A-Z folded, followed by a blank or tab.
bool starts_with_keyword(std::string_view line, std::string_view keyword) {
  if (line.size() <= keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != keyword[i]) return false;
  }
  char separator = line[keyword.size()];
  return separator == ' ' || separator == '\t';
}

// The state that passes from line to line.
struct ascii_state {
  vertex first[3] = {};         // the first three vertices of the current group
  std::uint64_t pending = 0;    // vertex lines since the last line of another kind
  int colour = initial_colour;  // the colour in force
};

// A group ends without a triangle: count why.
void drop_group(const ascii_state& state, convert_stats& stats) {
  if (state.pending > 0) ++stats.cut_off_groups;
}

void handle_line(std::string_view raw, ascii_state& state, ldraw_writer& out,
                 convert_stats& stats) {
  std::string_view line = clean_line(raw);
  if (starts_with_keyword(line, "solid")) {
    drop_group(state, stats);
    state.pending = 0;
    std::string_view name = clean_line(line.substr(6));
    state.colour = solid_colour(name, state.colour);
    out.solid_header(name);
    ++stats.solids;
    return;
  }
  if (starts_with_keyword(line, "endsolid")) {
    drop_group(state, stats);
    state.pending = 0;
    return;
  }
  if (starts_with_keyword(line, "vertex")) {
    double xyz[3];
    if (string_read_doubles(line.substr(7), xyz) == 3) {
      if (state.pending < 3) state.first[state.pending] = {xyz[0], xyz[1], xyz[2]};
      ++state.pending;
      return;
    }
  }
  // Any other line closes the current group.
  if (state.pending >= 3) {
    out.triangle(state.colour, state.first[0], state.first[1], state.first[2]);
    ++stats.triangles;
    if (state.pending > 3) ++stats.long_groups;
  } else if (state.pending > 0) {
    ++stats.short_groups;
  }
  state.pending = 0;
}

}  // namespace

convert_status convert_ascii(byte_source& in, byte_sink& out, convert_stats& stats,
                             const convert_options& options) {
  ldraw_writer writer(out, options);
  ascii_state state;
  // Lines are views into `block`; the unfinished last line of a block moves to its front
  // before the next read, and the block doubles only when one line fills all of it.
  std::vector<char> block(initial_block);
  std::size_t kept = 0;
  for (;;) {
    if (kept == block.size()) block.resize(block.size() * 2);
    std::ptrdiff_t got = in.read(std::span(block).subspan(kept));
    if (got < 0) return convert_status::read_failed;
    if (got == 0) break;
    const char* line = block.data();
    const char* const end = block.data() + kept + static_cast<std::size_t>(got);
    while (const void* found = std::memchr(line, '\n', static_cast<std::size_t>(end - line))) {
      const char* newline = static_cast<const char*>(found);
      handle_line({line, static_cast<std::size_t>(newline - line)}, state, writer, stats);
      line = newline + 1;
    }
    kept = static_cast<std::size_t>(end - line);
    std::memmove(block.data(), line, kept);
  }
  if (kept > 0) handle_line({block.data(), kept}, state, writer, stats);
  drop_group(state, stats);  // a group still pending at the end is not written
  return writer.finish() ? convert_status::ok : convert_status::write_failed;
}
