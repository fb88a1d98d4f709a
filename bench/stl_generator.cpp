#include "stl_generator.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numbers>
#include <string_view>

#include "part/vertex_store.hpp"

namespace {

// splitmix64: tiny, fast, and the same sequence everywhere.
struct random_bits {
  std::uint64_t state = 0x5eed'f00d'cafe'0001;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e37'79b9'7f4a'7c15);
    z = (z ^ (z >> 30)) * 0xbf58'476d'1ce4'e5b9;
    z = (z ^ (z >> 27)) * 0x94d0'49bb'1331'11eb;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double unit() { return double(next() >> 11) * 0x1p-53; }
};

// A coordinate as exporters meet them: mostly part-sized values, some below one, some exact
// zeros, and a little float noise that "%g" writes in exponent form.
float coordinate(random_bits& random) {
  double kind = random.unit();
  double sign = random.next() & 1 ? -1.0 : 1.0;
  if (kind < 0.04) return 0.0f;
  if (kind < 0.06) return float(sign * std::pow(10.0, -9.0 + 4.0 * random.unit()));
  if (kind < 0.20) return float(sign * random.unit());
  return float(sign * (1.0 + 499.0 * random.unit()));
}

struct facet {
  float normal[3];
  float vertices[3][3];
};

facet make_facet(random_bits& random) {
  facet f;
  for (auto& v : f.vertices)
    for (float& c : v) c = coordinate(random);
  // The normal of the triangle, as an exporter computes it.
  double u[3], w[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = double(f.vertices[1][i]) - f.vertices[0][i];
    w[i] = double(f.vertices[2][i]) - f.vertices[0][i];
  }
  double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int i = 0; i < 3; ++i) f.normal[i] = length > 0 ? float(n[i] / length) : 0.0f;
  return f;
}

// Names that walk through the colour rules: a numbered suffix, the support rod, words that
// pick a colour, and names that keep the colour in force.
const char* const solid_names[] = {"Body",       "part_4",     "support_rod_2", "helix gear",
                                   "Barrel_Hub", "bracket_15", "Ring Cover A",  "Frame"};

// Writes one ASCII facet.
void put_ascii_facet(std::FILE* out, const facet& f, const char* eol) {
  std::fprintf(out, "  facet normal %e %e %e%s    outer loop%s", f.normal[0], f.normal[1],
               f.normal[2], eol, eol);
  for (const auto& v : f.vertices)
    std::fprintf(out, "      vertex %e %e %e%s", v[0], v[1], v[2], eol);
  std::fprintf(out, "    endloop%s  endfacet%s", eol, eol);
}

void write_ascii(std::FILE* out, long facets, int solids, const char* eol, random_bits& random) {
  long written = 0;
  for (int s = 0; s < solids; ++s) {
    long in_solid = facets / solids + (s < facets % solids ? 1 : 0);
    const char* name = solid_names[s % std::size(solid_names)];
    std::fprintf(out, "solid %s%s", name, eol);
    for (long i = 0; i < in_solid; ++i, ++written) put_ascii_facet(out, make_facet(random), eol);
    std::fprintf(out, "endsolid %s%s", name, eol);
  }
}

void put_le32(std::FILE* out, std::uint32_t value) {
  unsigned char bytes[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  std::fwrite(bytes, 1, sizeof bytes, out);
}

void put_binary_header(std::FILE* out, long facets) {
  char header[80];
  std::memset(header, ' ', sizeof header);
  std::memcpy(header, "solid generated", 15);
  std::fwrite(header, 1, sizeof header, out);
  put_le32(out, static_cast<std::uint32_t>(facets));
}

void put_binary_facet(std::FILE* out, const facet& f) {
  for (float c : f.normal) put_le32(out, std::bit_cast<std::uint32_t>(c));
  for (const auto& v : f.vertices)
    for (float c : v) put_le32(out, std::bit_cast<std::uint32_t>(c));
  std::fwrite("\0\0", 1, 2, out);  // the attribute word
}

// Writes the facet (a, b, c), its normal left at zero, in `encoding`.
void put_facet(std::FILE* out, stl_encoding encoding, const std::array<float, 3>& a,
               const std::array<float, 3>& b, const std::array<float, 3>& c) {
  facet f{};
  for (int k = 0; k < 3; ++k) {
    f.vertices[0][k] = a[k];
    f.vertices[1][k] = b[k];
    f.vertices[2][k] = c[k];
  }
  if (encoding == stl_encoding::binary) {
    put_binary_facet(out, f);
  } else {
    put_ascii_facet(out, f, encoding == stl_encoding::ascii_crlf ? "\r\n" : "\n");
  }
}

// The start of a file of one solid named `name` holding `facets` facets.
void put_start(std::FILE* out, stl_encoding encoding, const char* name, long facets) {
  if (encoding == stl_encoding::binary) {
    put_binary_header(out, facets);
  } else {
    std::fprintf(out, "solid %s%s", name, encoding == stl_encoding::ascii_crlf ? "\r\n" : "\n");
  }
}

void put_end(std::FILE* out, stl_encoding encoding, const char* name) {
  if (encoding != stl_encoding::binary)
    std::fprintf(out, "endsolid %s%s", name, encoding == stl_encoding::ascii_crlf ? "\r\n" : "\n");
}

// The hash of a vertex in the part builder's welding table under a seed fixed at 0 (the
// builder draws one per run). The crafted vertices below are chosen against it; with a seed
// drawn per run, vertices crafted against any fixed function spread like random ones, which is
// what the benchmark measures.
std::uint64_t fixed_point_hash(const char* text) {
  char* end;
  const double x = std::strtod(text, &end), y = std::strtod(end, &end), z = std::strtod(end, &end);
  return facetor::point_hash(x, y, z, 0);
}

// A vertex text "dd.ddd dd.ddd dd.ddd" of random digits, the last of each non-zero: numbers of
// three decimals, which the builder keeps as they are.
void random_vertex(random_bits& random, char (&text)[24]) {
  for (int c = 0; c < 3; ++c) {
    char* number = text + 7 * c;
    std::uint64_t bits = random.next();
    number[0] = static_cast<char>('1' + bits % 9);
    number[1] = static_cast<char>('0' + (bits >>= 4) % 10);
    number[2] = '.';
    for (int d = 3; d < 5; ++d) number[d] = static_cast<char>('0' + (bits >>= 4) % 10);
    number[5] = static_cast<char>('1' + (bits >> 4) % 9);
    number[6] = c < 2 ? ' ' : '\0';
  }
}

void write_binary(std::FILE* out, long facets, random_bits& random) {
  put_binary_header(out, facets);
  for (long i = 0; i < facets; ++i) put_binary_facet(out, make_facet(random));
}

}  // namespace

void write_stl(std::FILE* out, stl_encoding encoding, long facets, int solids) {
  random_bits random;
  switch (encoding) {
    case stl_encoding::ascii_lf:
      write_ascii(out, facets, solids, "\n", random);
      break;
    case stl_encoding::ascii_crlf:
      write_ascii(out, facets, solids, "\r\n", random);
      break;
    case stl_encoding::binary:
      write_binary(out, facets, random);
      break;
  }
}

void write_torus(std::FILE* out, stl_encoding encoding, long facets) {
  // A ring of radius 100 around the Z axis, its tube of radius 30: `around` quads along the
  // ring, `across` around the tube, about twice as many along as across.
  long across = std::max(3L, std::lround(std::sqrt(facets / 4.0)));
  long along = std::max(3L, facets / (2 * across));
  auto at = [&](long i, long j) {
    double u = 2 * std::numbers::pi * double(i % along) / double(along);
    double v = 2 * std::numbers::pi * double(j % across) / double(across);
    double ring = 100 + 30 * std::cos(v);
    return std::array<float, 3>{float(ring * std::cos(u)), float(ring * std::sin(u)),
                                float(30 * std::sin(v))};
  };
  auto emit = [&](const std::array<float, 3>& a, const std::array<float, 3>& b,
                  const std::array<float, 3>& c) { put_facet(out, encoding, a, b, c); };
  put_start(out, encoding, "torus", 2 * along * across);
  // Quads wound so that (along) x (across) points out of the tube.
  for (long i = 0; i < along; ++i) {
    for (long j = 0; j < across; ++j) {
      emit(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      emit(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  }
  put_end(out, encoding, "torus");
}

void write_fan(std::FILE* out, stl_encoding encoding, long facets) {
  // A cone of height 50 on a rim of radius 100, its triangles wound outward.
  auto rim = [&](long i) {
    double a = 2 * std::numbers::pi * double(i % facets) / double(facets);
    return std::array<float, 3>{float(100 * std::cos(a)), float(100 * std::sin(a)), 0.0f};
  };
  const std::array<float, 3> apex{0, 0, 50};
  put_start(out, encoding, "fan", facets);
  for (long i = 0; i < facets; ++i) put_facet(out, encoding, apex, rim(i), rim(i + 1));
  put_end(out, encoding, "fan");
}

void write_vertex_texts(std::FILE* out, long facets, bool crafted) {
  // 10 bits of the table's slot fixed: any table up to 2^19 slots puts every such text in its
  // first 512, one run of slots that each search walks from its start.
  constexpr std::uint64_t slot_bits = 0x7'fe00;
  random_bits random;
  char text[24];
  std::fprintf(out, "solid %s\n", crafted ? "crafted" : "random");
  for (long i = 0; i < facets; ++i) {
    std::fprintf(out, "facet normal 0 0 0\nouter loop\n");
    for (int k = 0; k < 3; ++k) {
      do {
        random_vertex(random, text);
      } while (crafted && (fixed_point_hash(text) >> 32 & slot_bits) != 0);
      std::fprintf(out, "vertex %s\n", text);
    }
    std::fprintf(out, "endloop\nendfacet\n");
  }
  std::fprintf(out, "endsolid %s\n", crafted ? "crafted" : "random");
}
