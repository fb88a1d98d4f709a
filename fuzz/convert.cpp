// Fuzz target: the conversion core on arbitrary bytes, in memory.
// Properties: the output is a sequence of solid headers and well-formed triangle lines; it
// equals the output of a small reference converter written here from the format's rules; the
// streaming reader gives the same output and counts when the bytes arrive in small reads; read
// and write failures come back as such.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "convert.hpp"
#include "format_g.hpp"
#include "fuzz_support.hpp"
#include "reference_numbers.hpp"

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

std::string reference_convert(std::string_view stl) {
  std::string out;
  int colour = 11;
  std::size_t pending = 0;
  double group[3][3] = {};
  std::size_t pos = 0;
  while (pos < stl.size()) {
    std::size_t newline = std::min(stl.find('\n', pos), stl.size());
    std::string_view line = cleaned(stl.substr(pos, newline - pos));
    pos = newline + 1;
    double xyz[3];
    if (keyword_line(line, "solid")) {
      std::string_view name = cleaned(line.substr(6));
      colour = colour_after(name, colour);
      out += "\n0 solid ";
      out += name;
      out += "\n\n";
      pending = 0;
    } else if (keyword_line(line, "endsolid")) {
      pending = 0;
    } else if (keyword_line(line, "vertex") && three_numbers(line.substr(7), xyz)) {
      if (pending < 3) std::copy(xyz, xyz + 3, group[pending]);
      ++pending;
    } else {
      if (pending >= 3) {
        char text[32];
        std::snprintf(text, sizeof text, "3 %d", colour);
        out += text;
        for (const auto& vertex : group) {
          for (double coordinate : vertex) {
            std::snprintf(text, sizeof text, " %g", coordinate);
            out += text;
          }
        }
        out += '\n';
      }
      pending = 0;
    }
  }
  return out;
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

// Hands the text over in reads of at most `chunk` bytes, then fails if told to.
struct trickle_source final : byte_source {
  std::string_view text;
  std::size_t chunk;
  bool fail_at_end;
  trickle_source(std::string_view t, std::size_t c, bool f) : text(t), chunk(c), fail_at_end(f) {}
  std::ptrdiff_t read(std::span<char> into) override {
    if (text.empty() && fail_at_end) return -1;
    std::size_t n = std::min({into.size(), text.size(), chunk});
    std::copy_n(text.data(), n, into.data());
    text.remove_prefix(n);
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

// The coordinate writer against printf("%g") on raw bit patterns: infinities, NaNs, subnormals
// and values that no STL text would hold.
void check_format_g(std::string_view bytes) {
  for (std::size_t i = 0; i + sizeof(double) <= bytes.size() && i < 32 * sizeof(double);
       i += sizeof(double)) {
    double value;
    std::memcpy(&value, bytes.data() + i, sizeof value);
    char expected[32];
    int length = std::snprintf(expected, sizeof expected, "%g", value);
    char actual[32];
    auto [end, error] = format_g(actual, actual + 16, value);  // 16 bytes are promised to suffice
    fuzz::require(
        error == std::errc() && std::string_view(actual, std::size_t(end - actual)) ==
                                    std::string_view(expected, std::size_t(length)),
        "format_g writes what printf(\"%g\") writes", expected,
        error == std::errc() ? std::string_view(actual, std::size_t(end - actual)) : "(no room)");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view stl(reinterpret_cast<const char*>(data), size);
  check_format_g(stl);

  std::string out = convert_text(stl);
  std::uint64_t headers = 0;
  std::uint64_t triangles = 0;
  check_shape(out, headers, triangles);
  std::string expected = reference_convert(stl);
  fuzz::require(out == expected, "output equals the reference converter's", expected, out);

  // Once more through the streaming reader, the bytes in small reads so that line boundaries
  // fall between reads; the first byte picks the read size and how the streams behave. One
  // conversion per mode: each costs a fresh megabyte of buffers, which dominates the run time.
  std::uint8_t mode = size == 0 ? 0 : data[0];
  std::size_t chunk = 1 + (mode >> 2) % 16;
  convert_stats stats;
  switch (mode % 4) {
    case 0:
    case 1: {
      trickle_source source(stl, chunk, false);
      collecting_sink sink;
      fuzz::require(convert_ascii(source, sink, stats) == convert_status::ok,
                    "conversion succeeds");
      fuzz::require(sink.text == out, "small reads give the same output", out, sink.text);
      fuzz::require(stats.solids == headers && stats.triangles == triangles,
                    "counts match what was written");
      break;
    }
    case 2: {
      trickle_source failing(stl, chunk, true);
      collecting_sink sink;
      fuzz::require(convert_ascii(failing, sink, stats) == convert_status::read_failed,
                    "a read error is reported");
      break;
    }
    case 3: {
      trickle_source source(stl, chunk, false);
      refusing_sink refusing;
      convert_status status = convert_ascii(source, refusing, stats);
      fuzz::require(out.empty() || status == convert_status::write_failed,
                    "a write error is reported");
      break;
    }
  }
  return 0;
}
