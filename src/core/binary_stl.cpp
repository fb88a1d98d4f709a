// Binary STL: the rules that tell a binary file from its size and first bytes, and the reading
// of its fixed 50-byte records, which need no parsing.
#include <bit>
#include <cstring>
#include <vector>

#include "facetor/convert.hpp"
#include "core/ldraw_writer.hpp"

namespace facetor {

namespace {

constexpr std::size_t records_per_block = 20000;  // 1 MB of records per read

std::uint32_t little_endian_u32(const char* bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
  return value;
}

float little_endian_float(const char* bytes) {
  return std::bit_cast<float>(little_endian_u32(bytes));
}

// A record holds the normal and three vertices, 3 floats each, then a 16-bit attribute word;
// `index` 1 to 3 picks a vertex.
vertex record_vertex(const char* record, int index) {
  const char* xyz = record + 12 * index;
  return {little_endian_float(xyz), little_endian_float(xyz + 4), little_endian_float(xyz + 8)};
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

convert_status convert_binary(byte_source& in, std::uint64_t facets, byte_sink& out,
                              convert_stats& stats, const convert_options& options) {
  ldraw_writer writer(out, options);
  char header[binary_header_size];
  if (read_fully(in, header) != static_cast<std::ptrdiff_t>(sizeof header))
    return convert_status::read_failed;
  std::vector<char> block(records_per_block * binary_record_size);
  while (facets > 0) {
    std::size_t records = facets < records_per_block ? facets : records_per_block;
    std::span<char> wanted = std::span(block).first(records * binary_record_size);
    // An input shorter than its stated size is as bad as a failed read.
    if (read_fully(in, wanted) != static_cast<std::ptrdiff_t>(wanted.size()))
      return convert_status::read_failed;
    for (const char* record = block.data(); record < wanted.data() + wanted.size();
         record += binary_record_size) {
      writer.triangle(options.colour, record_vertex(record, 1), record_vertex(record, 2),
                      record_vertex(record, 3));
    }
    stats.triangles += records;
    facets -= records;
  }
  return writer.finish() ? convert_status::ok : convert_status::write_failed;
}

}  // namespace facetor
