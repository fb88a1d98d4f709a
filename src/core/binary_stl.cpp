// Binary STL: the rules that tell a binary file from its size and first bytes, and the reading
// of its fixed 50-byte records, which need no parsing.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/compat.hpp"
#include "core/ldraw_writer.hpp"
#include "facetor/convert.hpp"

namespace facetor {

namespace {

constexpr std::size_t records_per_block = 5000;  // 250 kB of records per read

// Assembled byte by byte, which is right whatever the machine's byte order; compilers see the
// pattern and make it one load on little-endian machines.
std::uint32_t little_endian_u32(const char* bytes) {
  auto byte = [&](int i) { return std::uint32_t{static_cast<unsigned char>(bytes[i])}; };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

float little_endian_float(const char* bytes) {
  return compat::bit_cast<float>(little_endian_u32(bytes));
}

// A record holds the normal and three vertices, 3 floats each, then a 16-bit attribute word;
// `xyz` gets the vertices' nine coordinates.
void record_vertices(const char* record, std::span<float, 9> xyz) {
  for (std::size_t i = 0; i < xyz.size(); ++i) xyz[i] = little_endian_float(record + 12 + 4 * i);
}

}  // namespace

stl_layout detect_layout(std::span<const char> head, std::uint64_t size) {
  if (size >= binary_header_size && head.size() >= binary_header_size) {
    std::uint64_t stated = little_endian_u32(head.data() + 80);
    if (size == binary_header_size + binary_record_size * stated) return {stl_kind::binary, stated};
  }
  if (std::memchr(head.data(), '\0', head.size()) == nullptr) return {stl_kind::ascii, 0};
  if (size >= binary_header_size && (size - binary_header_size) % binary_record_size == 0)
    return {stl_kind::binary, (size - binary_header_size) / binary_record_size};
  return {stl_kind::broken, 0};
}

template <class Out>
convert_status read_binary(byte_source& in, std::optional<std::uint64_t> facets, Out& writer,
                           convert_stats& stats, const convert_options& options) {
  // A stream's length is known only at its end, which must fall between two records.
  const convert_status short_input = facets ? convert_status::read_failed : convert_status::not_stl;
  char header[binary_header_size];
  std::ptrdiff_t got = read_fully(in, header);
  if (got < 0) return convert_status::read_failed;
  if (got != static_cast<std::ptrdiff_t>(sizeof header)) return short_input;
  std::vector<char> block(records_per_block * binary_record_size);
  std::uint64_t left = facets.value_or(UINT64_MAX);
  while (left > 0) {
    if (writer.failed()) return convert_status::write_failed;  // reading on would be for nothing
    std::size_t records = left < records_per_block ? left : records_per_block;
    std::span<char> wanted = std::span(block).first(records * binary_record_size);
    got = read_fully(in, wanted);
    if (got < 0) return convert_status::read_failed;
    std::size_t bytes = static_cast<std::size_t>(got);
    // A file that ends before its records is as bad as a failed read; a stream may end
    // between any two records.
    if (bytes < wanted.size() && (facets || bytes % binary_record_size != 0)) return short_input;
    for (const char* record = block.data(); record < block.data() + bytes;
         record += binary_record_size) {
      float xyz[9];
      record_vertices(record, xyz);
      writer.triangle(options.colour, xyz);
    }
    stats.triangles += bytes / binary_record_size;
    if (bytes < wanted.size()) break;  // the end of a stream
    left -= records;
  }
  return writer.finish() ? convert_status::ok : convert_status::write_failed;
}

template convert_status read_binary(byte_source&, std::optional<std::uint64_t>, ldraw_writer&,
                                    convert_stats&, const convert_options&);
template convert_status read_binary(byte_source&, std::optional<std::uint64_t>, triangle_sink&,
                                    convert_stats&, const convert_options&);

convert_status convert_binary(byte_source& in, std::optional<std::uint64_t> facets, byte_sink& out,
                              convert_stats& stats, const convert_options& options) {
  ldraw_writer writer(out, options);
  return read_binary(in, facets, writer, stats, options);
}

}  // namespace facetor
