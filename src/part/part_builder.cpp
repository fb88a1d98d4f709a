#include "part/part_builder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/compat.hpp"
#include "core/ldraw_writer.hpp"
#include "core/read_digits.hpp"
#include "part/pages.hpp"
#include "part/vertex_store.hpp"

namespace facetor {

namespace {

// --- Reading the written numbers -------------------------------------------------------------

// Reads the number at `p` up to a blank or `end` when it takes one exact multiplication or
// division: at most 15 digits, a power of ten up to 22, as "%g" writes them. Returns where it
// stopped, or nullptr for anything else, which from_chars then reads.
const char* read_short_number(const char* p, const char* end, double& value) {
  const bool negative = p != end && *p == '-';
  p += negative;
  std::uint64_t digits = 0;  // wraps past 19 digits, which count refuses
  int count = read_digits(p, end, digits), scale = 0;
  if (p != end && *p == '.') {
    int decimals = read_digits(++p, end, digits);
    count += decimals;
    scale = -decimals;
  }
  if (p != end && *p == 'e') {
    ++p;
    const bool down = p != end && *p == '-';
    p += p != end && (*p == '-' || *p == '+');
    const char* const exponent_digits = p;
    int exponent = 0;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10 && p - exponent_digits < 4; ++p)
      exponent = exponent * 10 + (*p - '0');
    if (p == exponent_digits) return nullptr;
    scale += down ? -exponent : exponent;
  }
  if ((p != end && *p != ' ') || count == 0 || count > 15 || scale < -22 || scale > 22)
    return nullptr;
  double magnitude = static_cast<double>(digits);
  magnitude =
      scale < 0 ? magnitude / exact_powers_of_ten[-scale] : magnitude * exact_powers_of_ten[scale];
  value = negative ? -magnitude : magnitude;
  return p;
}

// Bytes after the blank that ends a line (or token) that the readers below may read: a
// number's eight bytes and the byte after them, or a text packed eight characters at a time.
constexpr std::size_t slack = 15;
// Lines up to this long are copied into a room on the stack with a blank and the slack after
// them.
constexpr std::size_t short_line = 512 - 1 - slack;

// Reads the number at `p` when it is what "%g" writes in fixed notation and fits eight bytes
// after its sign: an optional '-', digits, and optionally '.' and digits (seven at most), then a
// blank; `slack` bytes after the blank must be readable. Returns where it stopped (at the
// blank), or nullptr for anything else, which read_short_number then reads.
inline const char* read_fixed_number(const char* p, double& value) {
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  const bool negative = *p == '-';
  p += negative;
  std::uint64_t chunk = eight_bytes(p), values;
  int total = digit_run(chunk, values), decimals = 0;
  if (total == 0 || total == 8) return nullptr;
  const char* stop = p + total;
  if (*stop == '.') {
    // The bytes after the point moved down over it, so that the digits are one run (the last
    // byte, zero, ends it).
    const std::uint64_t before = (std::uint64_t{1} << (8 * total)) - 1;
    const int integer_digits = total;
    total = digit_run((chunk & before) | ((chunk >> 8) & ~before), values);
    decimals = total - integer_digits;
    if (decimals == 0) return nullptr;
    stop = p + total + 1;
  }
  if (*stop != ' ') return nullptr;
  // At most seven digits and a power of ten up to 6: exact before one correctly rounded division.
  double magnitude =
      static_cast<double>(digits_value(values, total)) / exact_powers_of_ten[decimals];
  value = negative ? -magnitude : magnitude;
  return stop;
}

// Reads the colour number at `p` when it has one to five digits and a blank after them, with
// `slack` bytes after the blank readable; returns where it stopped, or nullptr when from_chars
// must read it.
const char* read_colour(const char* p, int& colour) {
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  std::uint64_t values;
  int n = digit_run(eight_bytes(p), values);
  if (n == 0 || n > 5 || p[n] != ' ') return nullptr;
  colour = static_cast<int>(digits_value(values, n));
  return p + n;
}

}  // namespace

bool read_written_number(std::string_view token, double& value) {
  // The token in a room with a blank and slack after it, as the builder reads its lines.
  char room[64 + 1 + slack];
  if (token.size() <= 64) {
    std::memcpy(room, token.data(), token.size());
    std::memset(room + token.size(), ' ', 1 + slack);
    const char* end = room + token.size();
    const char* stop = read_fixed_number(room, value);
    if (!stop) stop = read_short_number(room, end, value);
    if (stop == end) return true;
  } else {
    const char* const end = token.data() + token.size();
    if (read_short_number(token.data(), end, value) == end) return true;
  }
  const char* const end = token.data() + token.size();
  auto [stop, error] = compat::from_chars(token.data(), end, value);
  return error == std::errc() && stop == end;
}

namespace {

// --- The mesh --------------------------------------------------------------------------------

constexpr std::uint32_t no_index = std::numeric_limits<std::uint32_t>::max();

struct triangle {
  std::uint32_t v[3];  // vertex numbers, in the order written
  float normal[3];     // unit normal, for crease angles
  std::uint16_t colour;
  std::uint8_t lines;  // the edge_line of each edge it has first, two bits each
};

// The colour of a triangle found to be a duplicate once the input is read.
constexpr std::uint16_t dropped = 0xFFFF;

// A solid header, written before the triangle numbered `before`.
struct solid_header {
  std::uint32_t before;
  std::string name;
};

struct point {
  double x, y, z;
};
point operator-(point a, point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
point cross(point a, point b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(point a, point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Two to the power `exponent`, from -1022 to 1023.
double power_of_two(int exponent) {
  return compat::bit_cast<double>(static_cast<std::uint64_t>(1023 + exponent) << 52);
}
// `a` times two to the power `exponent`, in two steps: the widest exponents have no power of
// two of their own. (A multiplication, where the library's ldexp is a call.)
point scaled(point a, int exponent) {
  const double half = power_of_two(exponent / 2), rest = power_of_two(exponent - exponent / 2);
  return {a.x * half * rest, a.y * half * rest, a.z * half * rest};
}
// The power of two that brings the largest magnitude of `values` to between 1 and 2; 0 when
// they are all zero, or one is infinite.
int unit_exponent(std::span<const double> values) {
  double largest = 0;
  for (double v : values) largest = std::max(largest, std::abs(v));
  if (!(largest > 0) || !std::isfinite(largest)) return 0;
  const int biased = static_cast<int>(compat::bit_cast<std::uint64_t>(largest) >> 52);
  return biased > 0 ? 1023 - biased : -std::ilogb(largest);
}

// What one edge gets.
enum edge_line : std::uint8_t { no_line = 0, edge_line_2 = 1, conditional_line_5 = 2 };

// Three points "on one line" within the precision of six significant digits: the height over
// the longest side is below 1e-9 of that side. Written text carries about 1e-6 relative
// precision, and reading it back about 1e-16, so this tells flat from thin in practice.
constexpr double flatness = 1e-9;
// Below this crease, in degrees, two faces count as one plane: no line.
constexpr double coplanar_angle = 0.1;
// Coordinates written to five or six significant digits move a facet's normal by up to about
// 0.003 degree; crease angles this close to the limit count as at most the limit, so that the
// sides of a 12-gon at 30 degrees all get the same kind of line.
constexpr double angle_tolerance = 0.01;

constexpr double degrees_per_radian = 57.295779513082320876798;

// A triangle read from its line whose vertices are still to be numbered. Each search of a
// table larger than the caches waits for memory: a batch of triangles starts all its loads
// before the first search.
struct pending_triangle {
  triangle t;  // all but the vertex numbers
  std::uint64_t hashes[3];
  std::uint8_t sizes[3];
  char packed[3][max_packed];
};
constexpr std::size_t pending_batch = 32;

// A seed for the hashes of one run, from the clock and where the run keeps its mesh, so that no
// input crafted in advance makes their searches collide.
std::uint64_t run_seed(const void* address) {
  auto ticks =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return mix(ticks ^ mix(reinterpret_cast<std::uintptr_t>(address)));
}

}  // namespace

struct part_builder::mesh {
  text_store texts;
  block_vector<std::uint32_t> vertex_texts;  // each vertex's text position
  block_vector<triangle> triangles;          // those kept
  std::vector<solid_header> solids;
  std::optional<std::string> first_solid;  // the first header's name, for the title
  bool triangle_since_header = false;      // a triangle line came after the last header
  vertex_table vertex_numbers;             // freed at the end of the input
  std::string carry;                       // an unfinished line from the end of the last write
  std::string long_line;                   // a triangle's line too long for the room on the stack
  std::array<pending_triangle, pending_batch> pending;
  std::size_t pending_count = 0;
  bool has_origin = false;
  point origin{};  // the first vertex kept: volumes are summed around it
  double six_volume = 0;
  std::uint64_t degenerate = 0;
  bool too_large = false;
  part_limits limits;
  // This run's seed for the hashes: nothing written depends on it.
  const std::uint64_t seed = run_seed(this);

  // A vertex's text as kept, packed.
  std::string_view packed_text(std::uint32_t v) const {
    std::optional<std::uint32_t> next;
    if (v + 1 < vertex_texts.size()) next = vertex_texts[v + 1];
    return texts.text(vertex_texts[v], next);
  }
  // Writes a vertex's text as written at `out`, which has room for max_vertex_text bytes;
  // returns the end of what it wrote.
  char* put_text(std::uint32_t v, char* out) const { return unpack(packed_text(v), out); }

  // A vertex's coordinates, read again from its text.
  point vertex_point(std::uint32_t v) const {
    char room[max_vertex_text];
    std::string_view text(room, static_cast<std::size_t>(put_text(v, room) - room));
    double xyz[3] = {};
    for (double& c : xyz) {
      std::size_t blank = text.find(' ');
      read_written_number(text.substr(0, blank), c);
      text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    }
    return {xyz[0], xyz[1], xyz[2]};
  }

  void take_line(std::string_view line);
  // Takes a triangle's line, followed by a blank and `slack` readable bytes.
  void take_triangle(std::string_view line);
  void number_pending();
  std::uint32_t vertex_number(std::string_view text, std::uint64_t hash);
  std::uint64_t drop_duplicates();
};

namespace {

void sort3(std::uint32_t (&v)[3]) {
  if (v[0] > v[1]) std::swap(v[0], v[1]);
  if (v[1] > v[2]) std::swap(v[1], v[2]);
  if (v[0] > v[1]) std::swap(v[0], v[1]);
}

}  // namespace

std::uint32_t part_builder::mesh::vertex_number(std::string_view text, std::uint64_t hash) {
  std::size_t slot = 0;
  auto is_text = [this, text](std::uint32_t v) { return same_packed_text(packed_text(v), text); };
  if (std::optional<std::uint32_t> known = vertex_numbers.find(hash, is_text, slot)) return *known;
  std::optional<std::uint32_t> position = texts.add(text);
  if (!position || vertex_texts.size() >= limits.vertices) {
    too_large = true;
    return no_index;
  }
  std::uint32_t v = static_cast<std::uint32_t>(vertex_texts.size());
  vertex_texts.push_back(*position);
  vertex_numbers.add(slot, hash, v);
  return v;
}

void part_builder::mesh::take_triangle(std::string_view line) {
  // "3 C X Y Z X Y Z X Y Z": single blanks between tokens, as the writer puts them.
  const char* const end = line.data() + line.size();
  int colour = 0;
  const char* at = read_colour(line.data() + 2, colour);
  if (!at) {
    auto [stop, error] = std::from_chars(line.data() + 2, end, colour);
    if (error != std::errc()) return;
    at = stop;
  }
  if (at == end || *at != ' ' || colour < 0 || colour >= dropped) return;
  // Where each vertex's text starts and ends.
  const char* first[3];
  const char* last[3];
  double xyz[9];
  bool plain_characters = true;  // packed eight at a time when so
  for (int k = 0; k < 3; ++k) {
    first[k] = at + 1;
    for (int i = 3 * k; i < 3 * k + 3; ++i) {
      if (at == end) return;
      // Most numbers take the first reader, the others the second; from_chars reads the rest.
      const char* stop = read_fixed_number(++at, xyz[i]);
      if (!stop) stop = read_short_number(at, end, xyz[i]);
      if (!stop) {
        plain_characters = false;
        stop = std::find(at, end, ' ');
        if (!read_written_number({at, static_cast<std::size_t>(stop - at)}, xyz[i])) return;
      }
      at = stop;
    }
    last[k] = at;
  }
  if (at != end) return;

  point p[3] = {{xyz[0], xyz[1], xyz[2]}, {xyz[3], xyz[4], xyz[5]}, {xyz[6], xyz[7], xyz[8]}};
  // The sides brought near unit size before they are squared or multiplied, so that no mesh is
  // too small or too large for its products; by powers of two, which scale every result
  // exactly and change nothing for a mesh of ordinary size.
  const int to_unit = unit_exponent(xyz);
  const point q[3] = {scaled(p[0], to_unit), scaled(p[1], to_unit), scaled(p[2], to_unit)};
  point u = q[1] - q[0], w = q[2] - q[0], s = q[2] - q[1];
  const double sides[6] = {u.x, u.y, u.z, w.x, w.y, w.z};
  const int sides_to_unit = unit_exponent(sides);
  u = scaled(u, sides_to_unit);
  w = scaled(w, sides_to_unit);
  s = scaled(s, sides_to_unit);
  point n = cross(u, w);
  double longest = std::max({dot(u, u), dot(w, w), dot(s, s)});
  double twice_area = std::sqrt(dot(n, n));
  // Written this way round, NaN coordinates count as degenerate too.
  if (!(twice_area > flatness * longest)) {
    ++degenerate;
    return;
  }

  pending_triangle& next = pending[pending_count];
  for (int k = 0; k < 3; ++k) {
    auto size = static_cast<std::size_t>(last[k] - first[k]);
    if (size > max_vertex_text) return;
    std::optional<std::string_view> corner =
        plain_characters ? pack_number_text({first[k], size}, next.packed[k])
                         : pack({first[k], size}, next.packed[k]);
    if (!corner) return;
    next.sizes[k] = static_cast<std::uint8_t>(corner->size());
    next.hashes[k] = text_hash(*corner, seed);
    load_early(vertex_numbers.first_slot(next.hashes[k]));
  }
  if (!has_origin) origin = p[0];
  has_origin = true;
  for (int i = 0; i < 3; ++i) next.t.normal[i] = static_cast<float>((&n.x)[i] / twice_area);
  next.t.colour = static_cast<std::uint16_t>(colour);
  next.t.lines = 0;
  six_volume += dot(p[0] - origin, cross(p[1] - origin, p[2] - origin));
  if (++pending_count == pending.size()) number_pending();
}

void part_builder::mesh::number_pending() {
  for (std::size_t i = 0; i < pending_count && !too_large; ++i) {
    pending_triangle& next = pending[i];
    for (int k = 0; k < 3; ++k) {
      next.t.v[k] = vertex_number({next.packed[k], next.sizes[k]}, next.hashes[k]);
      if (next.t.v[k] == no_index) break;
    }
    if (triangles.size() >= limits.triangles) too_large = true;
    if (!too_large) triangles.push_back(next.t);
  }
  pending_count = 0;
}

void part_builder::mesh::take_line(std::string_view line) {
  if (line.starts_with("3 ")) {
    triangle_since_header = true;
    // The line in a room with a blank and slack after it, for the readers of take_triangle.
    char room[short_line + 1 + slack];
    char* kept = room;
    if (line.size() > short_line) {
      long_line.resize(line.size() + 1 + slack);
      kept = long_line.data();
    }
    std::memcpy(kept, line.data(), line.size());
    std::memset(kept + line.size(), ' ', 1 + slack);
    take_triangle({kept, line.size()});
  } else if (line.starts_with("0 solid ")) {
    number_pending();
    const std::string_view name = line.substr(8);
    if (!first_solid) first_solid = std::string(name);
    // Of headers with no triangle line between them only the last is kept: it begins the
    // solid that the next triangles are in, and the others would cost memory for every line
    // of an input of nothing but headers.
    if (!solids.empty() && !triangle_since_header)
      solids.back().name.assign(name);
    else
      solids.push_back({static_cast<std::uint32_t>(triangles.size()), std::string(name)});
    triangle_since_header = false;
  }
  // Blank lines are the solid headers' frame, written again with them.
}

part_builder::part_builder(const part_limits& limits) : mesh_(std::make_unique<mesh>()) {
  // Corners are numbered 3 t + k + 1 in 32 bits, vertices up to no_index - 1.
  mesh_->limits = {std::min(limits.vertices, part_limits{}.vertices),
                   std::min(limits.triangles, part_limits{}.triangles)};
}
part_builder::~part_builder() = default;

bool part_builder::write(std::span<const char> bytes) {
  mesh& m = *mesh_;
  std::string_view data(bytes.data(), bytes.size());
  if (!m.carry.empty()) {
    std::size_t newline = data.find('\n');
    m.carry.append(data.substr(0, newline));
    if (newline == std::string_view::npos) return !m.too_large;
    m.take_line(m.carry);
    m.carry.clear();
    data.remove_prefix(newline + 1);
  }
  for (std::size_t newline; (newline = data.find('\n')) != std::string_view::npos;) {
    m.take_line(data.substr(0, newline));
    data.remove_prefix(newline + 1);
  }
  m.carry.assign(data);
  return !m.too_large;
}

namespace {

// The triangles that have each edge, found through a hash of its two vertices. A corner is
// 3 t + k, the edge from v[k] to v[(k + 1) % 3] of triangle t; slots hold corners + 1, so that
// zero is empty.
struct edge_slot {
  std::uint32_t low, high;  // the edge's vertices, low < high
  std::uint32_t first;      // the corner of the first triangle that has it
  std::uint32_t second;     // the second one's, 0 when none, `crowded` past two
};
constexpr std::uint32_t crowded = no_index;

// The slots of every edge of the triangles kept, in no order; the table doubles at three
// quarters full.
page_array<edge_slot> pair_edges(const block_vector<triangle>& triangles, std::uint64_t seed) {
  page_array<edge_slot> slots(1024, true, true);
  std::size_t filled = 0;
  auto slot_of = [&seed](std::uint32_t low, std::uint32_t high, std::size_t mask) {
    return static_cast<std::size_t>(mix(mix(std::uint64_t{low} << 32 | high) ^ seed) & mask);
  };
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    const triangle& tri = triangles[t];
    if (tri.colour == dropped) continue;
    for (std::uint32_t k = 0; k < 3; ++k) {
      if ((filled + 1) * 4 > slots.size() * 3) {
        page_array<edge_slot> old = std::move(slots);
        slots = page_array<edge_slot>(old.size() * 2, true, true);
        for (const edge_slot& e : old.span()) {
          if (e.first == 0) continue;
          std::size_t i = slot_of(e.low, e.high, slots.size() - 1);
          while (slots[i].first != 0) i = (i + 1) & (slots.size() - 1);
          slots[i] = e;
        }
      }
      std::uint32_t a = tri.v[k], b = tri.v[(k + 1) % 3];
      std::uint32_t low = std::min(a, b), high = std::max(a, b);
      std::size_t i = slot_of(low, high, slots.size() - 1);
      while (slots[i].first != 0 && (slots[i].low != low || slots[i].high != high))
        i = (i + 1) & (slots.size() - 1);
      edge_slot& e = slots[i];
      const std::uint32_t corner = 3 * t + k + 1;
      if (e.first == 0) {
        e = {low, high, corner, 0};
        ++filled;
      } else {
        e.second = e.second == 0 ? corner : crowded;
      }
    }
  }
  return slots;
}

// The crease between two facets, from their unit normals: the length of their cross product
// and their dot product, the sine and cosine of the angle between them. One normal turns round
// when the two run the same way along the edge, as one of them is then wound the wrong way.
struct crease {
  double across;
  double along;
};

crease crease_between(const triangle& t, const triangle& s, bool same_way) {
  point n{t.normal[0], t.normal[1], t.normal[2]};
  point m{s.normal[0], s.normal[1], s.normal[2]};
  if (same_way) m = {-m.x, -m.y, -m.z};
  point c = cross(n, m);
  return {std::sqrt(dot(c, c)), dot(n, m)};
}

// An angle in degrees that creases are compared with, and its cosine and sine.
struct crease_limit {
  double degrees;
  double cos;
  double sin;
};

// The limit's cosine and sine need be close only to far below 1e-9: they come from the series
// of half the angle, and the double angle, as the maths library's own would add the pages of its
// tables to every run that has a crease.
crease_limit limit_of(double degrees) {
  const double half = degrees / degrees_per_radian / 2;
  double cos_half = 0, sin_half = 0, term = 1;
  for (int n = 0; n < 40; ++n) {
    (n % 2 == 0 ? cos_half : sin_half) += (n % 4 < 2 ? term : -term);
    term *= half / (n + 1);
  }
  return {degrees, cos_half * cos_half - sin_half * sin_half, 2 * sin_half * cos_half};
}

// Whether the crease's angle in degrees is above the limit. The sign of across * cos - along *
// sin, the sine of the angle less the limit, says so at once, unless the two are within about
// 1e-9 radian (or the limit is not between 0 and 180 degrees): then the angle itself, by atan2,
// which keeps small angles accurate where acos of a dot product near 1 does not.
bool sharper(const crease& c, const crease_limit& limit) {
  if (limit.degrees > 0 && limit.degrees < 180) {
    double side = c.across * limit.cos - c.along * limit.sin;
    double margin = 1e-9 * (c.across + std::abs(c.along));
    if (side > margin) return true;
    if (side < -margin) return false;
  }
  return std::atan2(c.across, c.along) * degrees_per_radian > limit.degrees;
}

// Texts up to this long are copied as one word of this size: the room copied from and to must
// reach this far past the text.
constexpr std::size_t copy_word = 32;

// Copies the `size` bytes of `text` to `out`; returns the end of the copy. The word copied may
// reach into the copy itself when the text lies just before it.
char* put_copy(char* out, const char* text, std::size_t size) {
  if (size <= copy_word)
    std::memmove(out, text, copy_word);
  else
    std::memmove(out, text, size);
  return out + size;
}

// Keeps control characters out of the header: each becomes a blank.
std::string one_line(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

}  // namespace

std::uint64_t part_builder::mesh::drop_duplicates() {
  // The triangles kept so far by their sorted vertices: a slot holds the upper half of the
  // key's hash and the triangle's number + 1 (0 is empty), at most three quarters full.
  page_array<std::uint64_t> slots(std::bit_ceil(triangles.size() * 4 / 3 + 1), true, true);
  const std::size_t mask = slots.size() - 1;
  auto sorted = [this](std::uint32_t t) {
    std::uint32_t key[3] = {triangles[t].v[0], triangles[t].v[1], triangles[t].v[2]};
    sort3(key);
    return std::array<std::uint32_t, 3>{key[0], key[1], key[2]};
  };
  std::uint64_t count = 0;
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    const std::array<std::uint32_t, 3> key = sorted(t);
    const std::uint64_t tag = mix(mix(mix(seed ^ key[0]) ^ key[1]) ^ key[2]) >> 32;
    std::size_t i = tag & mask;
    for (; slots[i] != 0; i = (i + 1) & mask) {
      auto s = static_cast<std::uint32_t>(slots[i]) - 1;
      if (slots[i] >> 32 == tag && sorted(s) == key) break;
    }
    if (slots[i] == 0) {
      slots[i] = tag << 32 | (std::uint64_t{t} + 1);
      continue;
    }
    triangle& tri = triangles[t];
    tri.colour = dropped;
    ++count;
    point p[3];
    for (int k = 0; k < 3; ++k) p[k] = vertex_point(tri.v[k]);
    six_volume -= dot(p[0] - origin, cross(p[1] - origin, p[2] - origin));
  }
  return count;
}

part_status part_builder::finish(byte_sink& out, const part_options& options, part_stats& stats) {
  mesh& m = *mesh_;
  if (!m.carry.empty()) m.take_line(m.carry);
  m.carry.clear();
  m.number_pending();
  if (m.too_large) return part_status::too_large;
  m.vertex_numbers = {};

  block_vector<triangle>& triangles = m.triangles;

  stats = {};
  stats.duplicate = m.drop_duplicates();
  stats.triangles = triangles.size() - stats.duplicate;
  stats.degenerate = m.degenerate;
  stats.volume = m.six_volume / 6;

  // Each edge is judged at the first triangle that has it, and its line, if any, noted there;
  // a conditional line's fourth vertex too.
  page_array<std::uint32_t> fourth_vertices(triangles.size() * 3);
  const crease_limit edge_limit = limit_of(options.edge_angle + angle_tolerance);
  const crease_limit coplanar_limit = limit_of(coplanar_angle);
  const page_array<edge_slot> edges = pair_edges(triangles, m.seed);
  for (const edge_slot& e : edges.span()) {
    if (e.first == 0) continue;
    const std::uint32_t t = (e.first - 1) / 3, k = (e.first - 1) % 3;
    triangle& tri = triangles[t];
    edge_line line = edge_line_2;
    if (e.second == 0) {
      ++stats.open_edges;
    } else if (e.second == crowded) {
      ++stats.crowded_edges;
    } else {
      const std::uint32_t s = (e.second - 1) / 3, ks = (e.second - 1) % 3;
      const triangle& other = triangles[s];
      // Running the same way along the edge, one of the two is wound the wrong way.
      const bool same_way = other.v[ks] == tri.v[k];
      if (same_way) ++stats.inconsistent_edges;
      if (other.colour == tri.colour) {
        crease c = crease_between(tri, other, same_way);
        // Nearly flat is no line whatever the edge angle, even one below the flat limit.
        line = !sharper(c, coplanar_limit) ? no_line
               : sharper(c, edge_limit)    ? edge_line_2
                                           : conditional_line_5;
      }
      if (line == conditional_line_5)
        fourth_vertices[std::size_t{t} * 3 + k] = other.v[(ks + 2) % 3];
    }
    tri.lines |= static_cast<std::uint8_t>(line << (2 * k));
    stats.edge_lines += line == edge_line_2;
    stats.conditional_lines += line == conditional_line_5;
  }
  stats.certified = stats.triangles > 0 && stats.open_edges == 0 && stats.inconsistent_edges == 0 &&
                    stats.crowded_edges == 0 && stats.volume > 0;

  ldraw_writer writer(out);
  std::string title = options.title;
  if (title.empty())
    title = m.first_solid ? *m.first_solid : options.name.substr(0, options.name.rfind('.'));
  writer.append("0 " + one_line(title) + "\n0 Name: " + one_line(options.name) + "\n");
  if (!options.author.empty()) writer.append("0 Author: " + one_line(options.author) + "\n");
  writer.append("0 !LDRAW_ORG Unofficial_Part\n");
  writer.append(stats.certified ? "0 BFC CERTIFY CCW\n\n" : "0 BFC NOCERTIFY\n\n");

  // Lines are put together in a block of several kilobytes, handed to the writer when nearly
  // full: "3 C", "2 24" or "5 24", then up to four vertices, each a blank and its text, and
  // room for a copy of a whole word past a text's end.
  constexpr std::size_t longest_line = 8 + 4 * (1 + max_vertex_text) + 1 + copy_word;
  std::array<char, 4096> block;
  std::size_t used = 0;
  auto flush = [&] {
    writer.append({block.data(), used});
    used = 0;
  };
  auto line_start = [&] {
    if (block.size() - used < longest_line) flush();
    return block.data() + used;
  };
  auto line_end = [&](char* end) {
    *end++ = '\n';
    used = static_cast<std::size_t>(end - block.data());
  };
  auto put_vertex = [&m](char* out, std::uint32_t v) {
    *out++ = ' ';
    return m.put_text(v, out);
  };
  std::size_t next_solid = 0;
  auto solid_headers_before = [&](std::uint32_t t) {
    for (; next_solid < m.solids.size() && m.solids[next_solid].before <= t; ++next_solid) {
      flush();
      writer.solid_header(m.solids[next_solid].name);
    }
  };
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    solid_headers_before(t);
    const triangle& tri = triangles[t];
    if (tri.colour == dropped) continue;
    char* out = line_start();
    *out++ = '3';
    *out++ = ' ';
    out = std::to_chars(out, out + 5, tri.colour).ptr;
    for (std::uint32_t v : tri.v) out = put_vertex(out, v);
    line_end(out);
  }
  solid_headers_before(no_index);

  if (stats.edge_lines + stats.conditional_lines > 0) {
    char* out = line_start();
    line_end(out);
  }
  // A triangle's texts are unpacked once for all its lines: a text already in the block is
  // copied from there, as long as the block has not been handed on.
  const char* corner_texts[3];
  std::size_t corner_sizes[3];
  auto put_corner = [&](char* out, const triangle& tri, int k) {
    *out++ = ' ';
    if (corner_texts[k]) return put_copy(out, corner_texts[k], corner_sizes[k]);
    char* end = m.put_text(tri.v[k], out);
    corner_texts[k] = out;
    corner_sizes[k] = static_cast<std::size_t>(end - out);
    return end;
  };
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    const triangle& tri = triangles[t];
    if (tri.lines == 0) continue;
    std::fill_n(corner_texts, 3, nullptr);
    for (int k = 0; k < 3; ++k) {
      auto kind = static_cast<edge_line>((tri.lines >> (2 * k)) & 3);
      if (kind == no_line) continue;
      char* out = line_start();
      if (out == block.data()) std::fill_n(corner_texts, 3, nullptr);
      std::memcpy(out, kind == edge_line_2 ? "2 24" : "5 24", 4);
      out = put_corner(put_corner(out + 4, tri, k), tri, (k + 1) % 3);
      if (kind == conditional_line_5)
        out =
            put_vertex(put_corner(out, tri, (k + 2) % 3), fourth_vertices[std::size_t{t} * 3 + k]);
      line_end(out);
    }
  }
  flush();
  return writer.finish() ? part_status::ok : part_status::write_failed;
}

std::string part_file_name(std::string_view stl_name, std::string_view dat_name) {
  auto without_folder = [](std::string_view path) { return path.substr(path.rfind('/') + 1); };
  if (dat_name != "-") return std::string(without_folder(dat_name));
  if (stl_name == "-") return "out.dat";
  std::string_view base = without_folder(stl_name);
  return std::string(base.substr(0, base.rfind('.'))) + ".dat";
}

part_status convert_part(byte_source& in, std::optional<std::uint64_t> size, byte_sink& out,
                         convert_stats& stats, const convert_options& options,
                         const part_options& part, part_stats& part_stats) {
  part_builder builder;
  switch (convert_stl(in, size, builder, stats, options)) {
    case convert_status::ok:
      break;
    case convert_status::read_failed:
      return part_status::read_failed;
    case convert_status::not_stl:
      return part_status::not_stl;
    case convert_status::write_failed:
      // The builder refuses bytes only when the mesh outgrows its numbering.
      return part_status::too_large;
  }
  part_status status = builder.finish(out, part, part_stats);
  stats.triangles = part_stats.triangles;
  return status;
}

}  // namespace facetor
