// ASCII STL reading: lines split out of large blocks, classified by their first word.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

#include "core/format_g.hpp"
#include "core/ldraw_writer.hpp"
#include "facetor/convert.hpp"
#include "facetor/string.hpp"

namespace facetor {

namespace {

// 128 KiB: large enough that reads cost nothing per line, small enough to stay in the level-2
// cache and to keep a small file's run from faulting in pages it never uses.
constexpr std::size_t initial_block = std::size_t{1} << 17;

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// The read block. It grows in place where it can: realloc moves a large block's pages rather
// than copying them, and pages that no read has reached yet are never touched, so a long line
// costs about its own length in memory, not a multiple of it.
class read_block {
 public:
  explicit read_block(std::size_t size) : bytes_(resized(nullptr, size)), size_(size) {}
  ~read_block() { std::free(bytes_); }
  read_block(const read_block&) = delete;
  read_block& operator=(const read_block&) = delete;

  char* data() { return bytes_; }
  std::size_t size() const { return size_; }
  // An eighth more. The block grows when a line fills fifteen sixteenths of it, so it stays
  // within a fifth above the longest line it had to hold.
  void grow() {
    std::size_t size = size_ + size_ / 8;
    bytes_ = resized(bytes_, size);
    size_ = size;
  }

 private:
  static char* resized(char* bytes, std::size_t size) {
    void* moved = std::realloc(bytes, size);
    if (moved == nullptr) throw std::bad_alloc();  // as a std::vector would; `bytes` is kept
    return static_cast<char*>(moved);
  }

  char* bytes_;
  std::size_t size_;
};

// True when `line` starts with `keyword` (lower-case letters), A-Z folded, followed by a blank
// or tab. The separator is tested first: it rejects most lines at once.
bool starts_with_keyword(std::string_view line, std::string_view keyword) {
  if (line.size() <= keyword.size()) return false;
  char separator = line[keyword.size()];
  if (separator != ' ' && separator != '\t') return false;
  // Setting bit 5 folds A-Z to a-z, and turns no other character into a lower-case letter.
  for (std::size_t i = 0; i < keyword.size(); ++i)
    if ((line[i] | 0x20) != keyword[i]) return false;
  return true;
}

// The three words that carry data, lower case.
constexpr std::string_view solid_keyword = "solid";
constexpr std::string_view endsolid_keyword = "endsolid";
constexpr std::string_view vertex_keyword = "vertex";
// A word that carries no data, but is counted: an input without it, a solid or a vertex line is
// likely no STL at all.
constexpr std::string_view facet_keyword = "facet";

// The keyword that `line` starts with, if any; its first letter leaves one candidate.
stl_line_kind leading_keyword(std::string_view line) {
  if (line.empty()) return stl_line_kind::other;
  switch (line[0] | 0x20) {  // folds A-Z to a-z, as starts_with_keyword does
    case 'v':
      return starts_with_keyword(line, vertex_keyword) ? stl_line_kind::vertex
                                                       : stl_line_kind::other;
    case 's':
      return starts_with_keyword(line, solid_keyword) ? stl_line_kind::solid : stl_line_kind::other;
    case 'e':
      return starts_with_keyword(line, endsolid_keyword) ? stl_line_kind::endsolid
                                                         : stl_line_kind::other;
    default:
      return stl_line_kind::other;
  }
}

// What follows `keyword` and its separator in a cleaned line that starts with both; empty when
// cleaning left the keyword alone.
std::string_view after_keyword(std::string_view text, std::string_view keyword) {
  return text.size() > keyword.size() ? text.substr(keyword.size() + 1) : std::string_view{};
}

// Whether `Out` takes an ASCII triangle's vertices as texts (the plain writer) rather than as
// the values read (any other receiver).
template <class Out>
constexpr bool takes_texts = std::is_same_v<Out, ldraw_writer>;

// The coordinates read last, by the text of their numbers, for a receiver that takes values:
// an exporter writes each vertex of a mesh about six times, in the same text, so that a text
// seen again need not be read again. Each slot keeps the last text that hashes to it; texts
// of 8 to 56 bytes are kept.
class recent_vertex_texts {
 public:
  // The coordinates last read from `text`, or none: then `slot` is where keep() puts them
  // (none too when the text is not kept).
  const vertex* find(std::string_view text, std::optional<std::size_t>& slot) const {
    slot.reset();
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    if (text.size() < 8 || text.size() > longest) return nullptr;
    std::uint64_t words[longest / 8] = {};
    // Whole words, then the bytes left in the last word, read as the end of a word that ends
    // with the text and shifted down: nothing past the text is read.
    const std::size_t whole = text.size() / 8, left = text.size() % 8;
    for (std::size_t i = 0; i < whole; ++i) std::memcpy(&words[i], text.data() + 8 * i, 8);
    if (left > 0) {
      std::memcpy(&words[whole], text.data() + text.size() - 8, 8);
      words[whole] >>= 8 * (8 - left);
    }
    // The words folded into one and multiplied once: a slot's text is compared whole, so the
    // hash needs only to spread texts over the slots.
    std::uint64_t folded = text.size();
    for (std::size_t i = 0; i < longest / 8; ++i) folded ^= std::rotl(words[i], 9 * int(i));
    slot = static_cast<std::size_t>(folded * 0x9e37'79b9'7f4a'7c15 >> (64 - slot_bits));
    const entry& e = entries_[*slot];
    if (e.size != text.size() || !std::equal(std::begin(words), std::end(words), e.words))
      return nullptr;
    return &e.xyz;
  }
  // Keeps the coordinates read from `text` in `slot`, as find() left it.
  void keep(const std::optional<std::size_t>& slot, std::string_view text, const vertex& xyz) {
    if (!slot) return;
    entry& e = entries_[*slot];
    e = {};
    e.size = static_cast<std::uint32_t>(text.size());
    std::memcpy(e.words, text.data(), text.size());
    e.xyz = xyz;
  }

 private:
  static constexpr std::size_t longest = 56;
  static constexpr int slot_bits = 11;
  struct entry {
    std::uint64_t words[longest / 8];  // the text, zeros after it
    std::uint32_t size = 0;            // 0: an empty slot
    vertex xyz;
  };
  std::array<entry, std::size_t{1} << slot_bits> entries_{};
};

// The state that passes from line to line.
struct ascii_state {
  vertex_text first[3] = {};    // the first three vertices of the current group, as written
  vertex_text unused = {};      // the text of a vertex after the third
  vertex values[3] = {};        // or their values, for a receiver that takes values
  std::uint64_t pending = 0;    // vertex lines since the last line of another kind
  int colour = initial_colour;  // the colour in force
  bool direct = false;          // coordinates are written as their numbers' own text
  vertex_formatter format;      // otherwise, the numbers' values moved and written
  std::unique_ptr<recent_vertex_texts> recent;  // for a receiver that takes values
};

bool is_list_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// What follows the keyword of a vertex line written as exporters write it: three numbers that
// `take` reads (it returns a token's length, or 0 for one it leaves), between blanks, tabs or
// commas, and after them one of those, a line end or a NUL. False for any other text, which
// the general path then reads (it finds the same three numbers in any line this takes: what
// comes after them is cut off or not read).
template <typename Take>
bool read_vertex_numbers(std::string_view text, Take take) {
  std::size_t i = 0;
  for (int coordinate = 0; coordinate < 3; ++coordinate) {
    while (i < text.size() && is_list_separator(text[i])) ++i;
    const std::size_t length = take(coordinate, std::string_view(text.data() + i, text.size() - i));
    if (length == 0) return false;
    i += length;
    if (i < text.size() && !is_list_separator(text[i]) &&
        (coordinate < 2 || (text[i] != '\r' && text[i] != '\0')))
      return false;
  }
  return true;
}

// The vertex's text, made straight from the numbers' digits.
bool read_vertex_text(std::string_view text, vertex_text& vertex) {
  char* out = vertex.bytes;
  char* const end = vertex.bytes + sizeof vertex.bytes;
  const bool read = read_vertex_numbers(text, [&](int, std::string_view token) {
    *out++ = ' ';
    auto [length, next] = format_decimal_g(out, end, token);
    out = next;
    return length;
  });
  vertex.size = static_cast<std::size_t>(out - vertex.bytes);
  return read;
}

// The vertex's coordinates, for the options to move them.
bool read_vertex_values(std::string_view text, vertex& xyz) {
  return read_vertex_numbers(text, [&](int coordinate, std::string_view token) {
    const decimal_number number = read_decimal(token);
    return decimal_value(number, xyz[coordinate]) ? number.length : 0;
  });
}

// The line's leading blanks and tabs left out. Exporters indent every line by up to eight
// blanks: they are looked at eight at a time where eight bytes are left.
std::string_view without_indent(std::string_view raw) {
  std::size_t start = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t low_bits = 0x7f7f'7f7f'7f7f'7f7f;
    // The top bit of each byte that is not zero, with no carry between bytes.
    auto nonzero_bytes = [](std::uint64_t x) { return ((x & low_bits) + low_bits) | x; };
    for (; raw.size() - start >= 8; start += 8) {
      std::uint64_t word;
      std::memcpy(&word, raw.data() + start, 8);
      std::uint64_t text = nonzero_bytes(word ^ 0x2020'2020'2020'2020) &
                           nonzero_bytes(word ^ 0x0909'0909'0909'0909) & ~low_bits;
      if (text != 0) return raw.substr(start + std::countr_zero(text) / 8);
    }
  }
  while (start < raw.size() && is_blank_or_tab(raw[start])) ++start;
  return raw.substr(start);
}

// Classifies a line without its indent that starts with the keyword of `kind`.
stl_line classify_keyword_line(std::string_view raw, stl_line_kind kind);

// A group ends without a triangle: count why.
void drop_group(const ascii_state& state, convert_stats& stats) {
  if (state.pending > 0) ++stats.cut_off_groups;
}

template <class Out>
void handle_line(std::string_view raw, ascii_state& state, Out& out, convert_stats& stats) {
  raw = without_indent(raw);
  const stl_line_kind kind = leading_keyword(raw);
  if (kind == stl_line_kind::vertex) {
    // What follows the keyword and its separator (a view made without substr's check: the
    // keyword found says the line is long enough).
    const std::size_t start = vertex_keyword.size() + 1;
    const std::string_view numbers(raw.data() + start, raw.size() - start);
    if constexpr (takes_texts<Out>) {
      vertex_text& text = state.pending < 3 ? state.first[state.pending] : state.unused;
      if (state.direct && read_vertex_text(numbers, text)) {
        ++state.pending;
        return;
      }
      if (vertex xyz; read_vertex_values(numbers, xyz)) {
        state.format.write_vertex(xyz, text);
        ++state.pending;
        return;
      }
    } else {
      vertex unused;
      vertex& xyz = state.pending < 3 ? state.values[state.pending] : unused;
      std::optional<std::size_t> slot;
      if (const vertex* known = state.recent->find(numbers, slot)) {
        xyz = *known;
        ++state.pending;
        return;
      }
      if (read_vertex_values(numbers, xyz)) {
        state.recent->keep(slot, numbers, xyz);
        ++state.pending;
        return;
      }
    }
  }
  stl_line line = classify_keyword_line(raw, kind);
  switch (line.kind) {
    case stl_line_kind::solid:
      drop_group(state, stats);
      state.pending = 0;
      state.colour = solid_colour(line.name, state.colour);
      out.solid_header(line.name);
      ++stats.solids;
      return;
    case stl_line_kind::endsolid:
      drop_group(state, stats);
      state.pending = 0;
      return;
    case stl_line_kind::vertex:
      if constexpr (takes_texts<Out>) {
        if (state.pending < 3) state.format.write_vertex(line.xyz, state.first[state.pending]);
      } else {
        if (state.pending < 3) state.values[state.pending] = line.xyz;
      }
      ++state.pending;
      return;
    case stl_line_kind::other:
      break;
  }
  if (starts_with_keyword(raw, facet_keyword)) ++stats.facet_lines;
  // Any other line closes the current group.
  if (state.pending >= 3) {
    if constexpr (takes_texts<Out>)
      out.triangle(state.colour, state.first[0], state.first[1], state.first[2]);
    else
      out.triangle(state.colour, state.values[0], state.values[1], state.values[2]);
    ++stats.triangles;
    if (state.pending > 3) ++stats.long_groups;
  } else if (state.pending > 0) {
    ++stats.short_groups;
  }
  state.pending = 0;
}

// An unfinished line that has grown long, at the front of the block.
struct long_line {
  bool open = false;        // it has begun, though none of its bytes may be kept
  std::size_t checked = 0;  // its kept bytes already shortened: the first word is known, and
                            // they hold no NUL or CR
  bool skipping = false;    // nothing after its kept bytes can matter: drop all up to its LF
};

// Shortens the unfinished line `line` (its bytes read so far) to the bytes that can still
// change what it is, moved to its front; returns how many those are. Leading blanks and tabs
// never matter; a line whose first word is no keyword is an other line whatever follows; an
// end-solid line needs only the first byte after its separator that is no blank or tab (a NUL
// or CR there makes it an other line); a solid or vertex line matters whole, up to a NUL or CR.
std::size_t shorten_line(std::span<char> line, long_line& state) {
  state.open = true;
  char* const text = line.data();
  std::size_t size = line.size();
  if (state.checked == 0) {
    std::size_t blanks = 0;
    while (blanks < size && is_blank_or_tab(text[blanks])) ++blanks;
    size -= blanks;
    std::memmove(text, text + blanks, size);
  }
  // The first word is not known before the longest keyword and a separator could be seen.
  if (size <= endsolid_keyword.size()) return size;
  switch (leading_keyword({text, size})) {
    case stl_line_kind::other:
      state.skipping = true;
      return 0;
    case stl_line_kind::endsolid: {
      constexpr std::size_t separator_end = endsolid_keyword.size() + 1;
      std::size_t next = std::max(state.checked, separator_end);
      while (next < size && is_blank_or_tab(text[next])) ++next;
      if (next < size) {
        text[separator_end] = text[next];
        state.skipping = true;
        size = separator_end + 1;
      } else {
        size = separator_end;
      }
      break;
    }
    case stl_line_kind::solid:
    case stl_line_kind::vertex: {
      std::string_view unchecked(text + state.checked, size - state.checked);
      std::size_t cut = std::min(unchecked.find('\0'), unchecked.find('\r'));
      if (cut != std::string_view::npos) {
        state.skipping = true;
        size = state.checked + cut;
      }
      break;
    }
  }
  state.checked = size;
  return size;
}

}  // namespace

stl_line classify_stl_line(std::string_view raw) {
  raw = without_indent(raw);
  return classify_keyword_line(raw, leading_keyword(raw));
}

namespace {

stl_line classify_keyword_line(std::string_view raw, stl_line_kind kind) {
  // Cleaning cuts a line and trims its ends, so the cleaned line is a prefix of the raw one
  // after its leading blanks and tabs. A keyword and separator that this text does not start
  // with, the cleaned line does not either: the structural lines of a facet need no cleaning.
  // One that it does start with survives when cleaning leaves more than the keyword (its
  // letters are no line ends, and trailing blanks and tabs can only take the separator).
  stl_line line;
  if (kind == stl_line_kind::other) return line;
  std::string_view text = clean_line(raw);
  switch (kind) {
    case stl_line_kind::solid:
      if (std::string_view rest = after_keyword(text, solid_keyword); !rest.empty())
        line = {stl_line_kind::solid, clean_line(rest)};
      break;
    case stl_line_kind::endsolid:
      if (!after_keyword(text, endsolid_keyword).empty()) line.kind = stl_line_kind::endsolid;
      break;
    case stl_line_kind::vertex:
      if (string_read_doubles(after_keyword(text, vertex_keyword), line.xyz) == 3)
        line.kind = stl_line_kind::vertex;
      break;
    case stl_line_kind::other:
      break;
  }
  return line;
}

}  // namespace

template <class Out>
convert_status read_ascii(byte_source& in, Out& writer, convert_stats& stats,
                          const convert_options& options) {
  ascii_state state{.colour = options.colour,
                    .direct = !vertex_formatter(options).moves(),
                    .format = vertex_formatter(options),
                    .recent = takes_texts<Out> ? nullptr : std::make_unique<recent_vertex_texts>()};
  // Lines are views into `block`; the unfinished last line of a block moves to its front
  // before the next read. When it leaves less than a sixteenth of the block to read into, it
  // is shortened to what can still matter, and the block grows only if that is not enough.
  read_block block(initial_block);
  std::size_t kept = 0;
  long_line unfinished;
  for (;;) {
    if (writer.failed()) return convert_status::write_failed;  // reading on would be for nothing
    if (block.size() - kept < block.size() / 16) {
      if (!unfinished.skipping) kept = shorten_line({block.data(), kept}, unfinished);
      if (block.size() - kept < block.size() / 16) block.grow();
    }
    std::ptrdiff_t got = in.read({block.data() + kept, block.size() - kept});
    if (got < 0) return convert_status::read_failed;
    if (got == 0) break;
    const char* line = block.data();
    // The kept bytes hold no LF: only what was just read is searched, so that a long line
    // costs linear time however small the reads.
    const char* search = block.data() + kept;
    const char* const end = search + got;
    if (unfinished.skipping) {
      const void* found = std::memchr(search, '\n', static_cast<std::size_t>(got));
      if (found == nullptr) continue;  // all of it dropped
      handle_line({block.data(), kept}, state, writer, stats);
      line = search = static_cast<const char*>(found) + 1;
    }
    while (const void* found = std::memchr(search, '\n', static_cast<std::size_t>(end - search))) {
      const char* newline = static_cast<const char*>(found);
      handle_line({line, static_cast<std::size_t>(newline - line)}, state, writer, stats);
      line = search = newline + 1;
    }
    kept = static_cast<std::size_t>(end - line);
    if (line != block.data()) {  // the line at the front has ended
      unfinished = {};
      std::memmove(block.data(), line, kept);
    }
  }
  if (kept > 0 || unfinished.open) handle_line({block.data(), kept}, state, writer, stats);
  drop_group(state, stats);  // a group still pending at the end is not written
  return writer.finish() ? convert_status::ok : convert_status::write_failed;
}

template convert_status read_ascii(byte_source&, ldraw_writer&, convert_stats&,
                                   const convert_options&);
template convert_status read_ascii(byte_source&, triangle_sink&, convert_stats&,
                                   const convert_options&);

convert_status convert_ascii(byte_source& in, byte_sink& out, convert_stats& stats,
                             const convert_options& options) {
  ldraw_writer writer(out, options);
  return read_ascii(in, writer, stats, options);
}

}  // namespace facetor
