// Fuzz target: the conversion core on arbitrary bytes, in memory, ASCII and binary alike.
// Properties: the output is a sequence of solid headers and well-formed triangle lines; output,
// status and counts equal those of a small reference converter written here from the formats'
// rules; the same bytes arriving in small reads give the same result, and without a size (as
// from a pipe) the result of the rules for streams; read and write failures come back as such;
// scaling and turning move every coordinate as the options say.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "common/compat.hpp"
#include "core/printf_g.hpp"
#include "facetor/convert.hpp"
#include "fuzz_support.hpp"
#include "reference_numbers.hpp"

using namespace facetor;

namespace {

// --- The reference converter -------------------------------------------------------------------

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
constexpr bool blank_or_tab(char c) { return c == ' ' || c == '\t'; }

bool equal_folded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

bool contains_folded(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
    if (equal_folded(text.substr(i, word.size()), word)) return true;
  return false;
}

// A line up to its first NUL or CR, blanks and tabs off both ends.
std::string_view cleaned(std::string_view line) {
  line = line.substr(0, line.find_first_of(std::string_view("\0\r\n", 3)));
  while (!line.empty() && blank_or_tab(line.back())) line.remove_suffix(1);
  while (!line.empty() && blank_or_tab(line.front())) line.remove_prefix(1);
  return line;
}

// The keyword in any letter case, then a blank or a tab.
bool keyword_line(std::string_view line, std::string_view keyword) {
  return line.size() > keyword.size() && equal_folded(line.substr(0, keyword.size()), keyword) &&
         blank_or_tab(line[keyword.size()]);
}

int colour_after(std::string_view name, int colour) {
  if (name.size() >= 11 && equal_folded(name.substr(0, 11), "support_rod")) return 15;
  if (std::size_t underscore = name.rfind('_'); underscore != std::string_view::npos) {
    std::string_view suffix = name.substr(underscore + 1);
    if (ref::is_integer_token(suffix)) {
      int value = ref::int_value(suffix);
      return value >= 0 && value <= 15 ? value : 11;
    }
  }
  if (contains_folded(name, "helix") || contains_folded(name, "ring")) return 14;
  if (contains_folded(name, "barrel")) return 6;
  return colour;
}

// The first three tokens of a vertex line's rest, when all three are number tokens.
bool three_numbers(std::string_view text, double xyz[3]) {
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    while (i < text.size() && separator(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !separator(text[end])) ++end;
    std::string_view token = text.substr(i, end - i);
    if (!ref::is_number_token(token)) return false;
    xyz[k] = ref::double_value(token);
    i = end;
  }
  return true;
}

struct result {
  convert_status status = convert_status::ok;
  std::string out;
  convert_stats stats;
};

// The vertices scaled, then turned from +Z up to -Y up when asked, written as "%g".
void write_triangle(std::string& out, int colour, const double (&group)[3][3],
                    const convert_options& options) {
  char text[32];
  std::snprintf(text, sizeof text, "3 %d", colour);
  out += text;
  for (const auto& vertex : group) {
    double s = options.scale;
    double x = vertex[0] * s, y = vertex[1] * s, z = vertex[2] * s;
    double moved[3] = {x, y, z};
    if (options.z_up) {
      moved[1] = 0.0 - z;  // a vertex on the ground plane gets y "0", not "-0"
      moved[2] = y;
    }
    for (double coordinate : moved) out += " " + printf_g(coordinate);
  }
  out += '\n';
}

result reference_ascii(std::string_view stl, const convert_options& options) {
  result r;
  int colour = 11;
  std::uint64_t pending = 0;
  double group[3][3] = {};
  auto end_group = [&](bool written) {
    if (pending >= 3 && written) {
      write_triangle(r.out, colour, group, options);
      ++r.stats.triangles;
      if (pending > 3) ++r.stats.long_groups;
    } else if (pending > 0) {
      ++(written ? r.stats.short_groups : r.stats.cut_off_groups);
    }
    pending = 0;
  };
  std::size_t pos = 0;
  while (pos < stl.size()) {
    std::size_t newline = std::min(stl.find('\n', pos), stl.size());
    std::string_view line = cleaned(stl.substr(pos, newline - pos));
    pos = newline + 1;
    double xyz[3];
    if (keyword_line(line, "solid")) {
      end_group(false);
      std::string_view name = cleaned(line.substr(6));
      colour = colour_after(name, colour);
      r.out.append("\n0 solid ").append(name).append("\n\n");
      ++r.stats.solids;
    } else if (keyword_line(line, "endsolid")) {
      end_group(false);
    } else if (keyword_line(line, "vertex") && three_numbers(line.substr(7), xyz)) {
      if (pending < 3) std::copy(xyz, xyz + 3, group[pending]);
      ++pending;
    } else {
      end_group(true);
    }
  }
  end_group(false);  // a group still open at the end is not written
  return r;
}

std::uint32_t little_endian_u32(const char* bytes) {
  auto byte = [&](int i) { return std::uint32_t(static_cast<unsigned char>(bytes[i])); };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// 50-byte records after an 84-byte header: a normal and three vertices of three little-endian
// floats each, then two bytes; every record gives a triangle of colour 11.
result reference_binary(std::string_view stl, std::size_t records, const convert_options& options) {
  result r;
  for (std::size_t i = 0; i < records; ++i) {
    const char* record = stl.data() + 84 + 50 * i;
    double group[3][3];
    for (int v = 0; v < 3; ++v) {
      for (int c = 0; c < 3; ++c) {
        group[v][c] = compat::bit_cast<float>(little_endian_u32(record + 12 * (v + 1) + 4 * c));
      }
    }
    write_triangle(r.out, 11, group, options);
  }
  r.stats.triangles = records;
  return r;
}

// ASCII after a UTF-8 byte order mark at its very start, if there is one.
result reference_text(std::string_view stl, const convert_options& options) {
  if (stl.starts_with("\xEF\xBB\xBF")) stl.remove_prefix(3);
  return reference_ascii(stl, options);
}

// k whole records after the header, or no STL.
result reference_records(std::string_view stl, const convert_options& options) {
  if (stl.size() >= 84 && (stl.size() - 84) % 50 == 0)
    return reference_binary(stl, (stl.size() - 84) / 50, options);
  result not_stl;
  not_stl.status = convert_status::not_stl;
  return not_stl;
}

// Binary when the size is 84 + 50 * N for the count N stated at byte 80, or when the first 84
// bytes hold a NUL and the size is 84 + 50 * k; other inputs with such a NUL are no STL; all
// else is ASCII.
result reference_convert(std::string_view stl, const convert_options& options) {
  if (stl.size() >= 84 && (stl.size() - 84) / 50 == little_endian_u32(stl.data() + 80) &&
      (stl.size() - 84) % 50 == 0)
    return reference_binary(stl, (stl.size() - 84) / 50, options);
  if (stl.substr(0, 84).find('\0') == std::string_view::npos) return reference_text(stl, options);
  return reference_records(stl, options);
}

// Without a size, as from a pipe: only a NUL in the first 84 bytes makes the input binary.
result reference_stream(std::string_view stl, const convert_options& options) {
  if (stl.substr(0, 84).find('\0') == std::string_view::npos) return reference_text(stl, options);
  return reference_records(stl, options);
}

// --- The shape of any output ---------------------------------------------------------------------

bool well_formed_name(std::string_view name) {
  return !name.empty() && !blank_or_tab(name.front()) && !blank_or_tab(name.back()) &&
         name.find_first_of(std::string_view("\0\r", 2)) == std::string_view::npos;
}

// "3 C" and nine coordinates, single blanks between; C is a colour from 0 to 15 and each
// coordinate reads back whole as a double.
bool well_formed_triangle(std::string_view line) {
  std::string_view fields[12];
  std::size_t count = 0;
  while (count < 12) {
    std::size_t blank = line.find(' ');
    fields[count++] = line.substr(0, blank);
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  if (count != 11 || fields[0] != "3" || !ref::is_integer_token(fields[1])) return false;
  int colour = ref::int_value(fields[1]);
  if (colour < 0 || colour > 15) return false;
  for (std::size_t i = 2; i < 11; ++i) {
    std::string field(fields[i]);
    char* end = nullptr;
    std::strtod(field.c_str(), &end);
    if (field.empty() || end != field.c_str() + field.size()) return false;
  }
  return true;
}

// Walks the output as "\n0 solid NAME\n\n" headers and triangle lines; counts both.
void check_shape(std::string_view out, std::uint64_t& headers, std::uint64_t& triangles) {
  headers = triangles = 0;
  while (!out.empty()) {
    std::size_t newline = out.find('\n');
    fuzz::require(newline != std::string_view::npos, "output ends with a line feed");
    if (newline == 0) {
      out.remove_prefix(1);
      constexpr std::string_view prefix = "0 solid ";
      fuzz::require(out.substr(0, prefix.size()) == prefix, "an empty line opens a solid header");
      out.remove_prefix(prefix.size());
      std::size_t end = out.find('\n');
      fuzz::require(end != std::string_view::npos && well_formed_name(out.substr(0, end)),
                    "a solid header names its solid, cleaned");
      fuzz::require(out.substr(end, 2) == "\n\n", "an empty line closes a solid header");
      out.remove_prefix(end + 2);
      ++headers;
    } else {
      fuzz::require(well_formed_triangle(out.substr(0, newline)), "triangle line well formed");
      out.remove_prefix(newline + 1);
      ++triangles;
    }
  }
}

// --- Streams that misbehave ----------------------------------------------------------------------

// Hands the text over in reads of at most `chunk` bytes; fails once `fail_after` bytes are out.
struct trickle_source final : byte_source {
  std::string_view text;
  std::size_t chunk;
  std::size_t fail_after;
  trickle_source(std::string_view t, std::size_t c, std::size_t f = SIZE_MAX)
      : text(t), chunk(c), fail_after(f) {}
  std::ptrdiff_t read(std::span<char> into) override {
    if (fail_after == 0) return -1;
    std::size_t n = std::min({into.size(), text.size(), chunk, fail_after});
    std::copy_n(text.data(), n, into.data());
    text.remove_prefix(n);
    if (fail_after != SIZE_MAX) fail_after -= n;
    return static_cast<std::ptrdiff_t>(n);
  }
};

struct collecting_sink final : byte_sink {
  std::string text;
  bool write(std::span<const char> bytes) override {
    text.append(bytes.data(), bytes.size());
    return true;
  }
};

struct refusing_sink final : byte_sink {
  bool write(std::span<const char>) override { return false; }
};

bool same_stats(const convert_stats& a, const convert_stats& b) {
  return a.solids == b.solids && a.triangles == b.triangles && a.short_groups == b.short_groups &&
         a.long_groups == b.long_groups && a.cut_off_groups == b.cut_off_groups;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view stl(reinterpret_cast<const char*>(data), size);

  // The last byte picks how coordinates are moved: mostly not at all, else scaled by factors
  // that overflow, underflow or are inexact, and turned or not.
  convert_options options;
  if (std::uint8_t last = size == 0 ? 0 : data[size - 1]; last % 2 == 1) {
    constexpr double factors[] = {1, 2.5, 0.1, 1e-3, 1e300, 3e-320, 7};
    options.scale = factors[last / 2 % std::size(factors)];
    options.z_up = last & 0x80;
  }
  result expected = reference_convert(stl, options);
  std::string ldraw;
  convert_stats stats;
  convert_status status = convert_memory(stl, ldraw, stats, options);
  std::uint64_t headers = 0;
  std::uint64_t triangles = 0;
  check_shape(ldraw, headers, triangles);
  fuzz::require(stats.solids == headers && stats.triangles == triangles,
                "counts match what was written");
  fuzz::require(status == expected.status, "status equals the reference converter's");
  fuzz::require(ldraw == expected.out, "output equals the reference converter's", expected.out,
                ldraw);
  fuzz::require(same_stats(stats, expected.stats), "counts equal the reference converter's");

  // Once more from a stream, the bytes in small reads so that line and record boundaries fall
  // between reads; the first byte picks the read size and how the streams misbehave. One
  // conversion per input: each costs a fresh megabyte of buffers, which dominates the run time.
  std::uint8_t mode = size == 0 ? 0 : data[0];
  std::size_t chunk = 1 + (mode >> 2) % 16;
  convert_stats streamed;
  switch (mode % 4) {
    case 0: {
      trickle_source source(stl, chunk);
      collecting_sink sink;
      fuzz::require(convert_stl(source, size, sink, streamed, options) == status,
                    "same status streamed");
      fuzz::require(sink.text == ldraw, "small reads give the same output", ldraw, sink.text);
      fuzz::require(same_stats(streamed, stats), "small reads give the same counts");
      break;
    }
    case 1: {
      // As from a pipe: no size. A failed conversion's output does not matter.
      result piped = reference_stream(stl, options);
      trickle_source source(stl, chunk);
      collecting_sink sink;
      fuzz::require(convert_stl(source, std::nullopt, sink, streamed, options) == piped.status,
                    "status without a size equals the reference converter's");
      if (piped.status == convert_status::ok) {
        fuzz::require(sink.text == piped.out, "output without a size equals the reference's",
                      piped.out, sink.text);
        fuzz::require(same_stats(streamed, piped.stats),
                      "counts without a size equal the reference's");
      }
      break;
    }
    case 2: {
      // The input breaks off before its end. Only an input already rejected from its first
      // bytes gets no read error.
      std::size_t delivered = size == 0 ? 0 : (size_t{mode} * 7919) % size;
      trickle_source failing(stl, chunk, delivered);
      collecting_sink sink;
      bool head_seen = delivered >= std::min<std::size_t>(size, 84);
      convert_status wanted = status == convert_status::not_stl && head_seen
                                  ? convert_status::not_stl
                                  : convert_status::read_failed;
      fuzz::require(convert_stl(failing, size, sink, streamed, options) == wanted,
                    "a read error is reported");
      break;
    }
    case 3: {
      trickle_source source(stl, chunk);
      refusing_sink refusing;
      convert_status refused = convert_stl(source, size, refusing, streamed, options);
      fuzz::require(ldraw.empty() ? refused == status : refused == convert_status::write_failed,
                    "a write error is reported");
      break;
    }
  }
  return 0;
}
