// Choosing the reader, binary or ASCII STL, by the rules in binary_stl.cpp; files and texts in
// memory take the same path.
#include <algorithm>
#include <cstring>

#include "core/ldraw_writer.hpp"
#include "facetor/convert.hpp"

namespace facetor {

namespace {

// Hands out bytes already read from `rest` before reading `rest` itself.
struct prefixed_source final : byte_source {
  std::span<const char> prefix;
  byte_source& rest;
  prefixed_source(std::span<const char> p, byte_source& r) : prefix(p), rest(r) {}
  std::ptrdiff_t read(std::span<char> into) override {
    if (prefix.empty()) return rest.read(into);
    std::size_t n = std::min(into.size(), prefix.size());
    std::memcpy(into.data(), prefix.data(), n);
    prefix = prefix.subspan(n);
    return static_cast<std::ptrdiff_t>(n);
  }
};

struct memory_source final : byte_source {
  std::string_view text;
  explicit memory_source(std::string_view t) : text(t) {}
  std::ptrdiff_t read(std::span<char> into) override {
    std::size_t n = std::min(into.size(), text.size());
    std::memcpy(into.data(), text.data(), n);
    text.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
  }
};

struct string_sink final : byte_sink {
  std::string& text;
  explicit string_sink(std::string& t) : text(t) {}
  bool write(std::span<const char> bytes) override {
    text.append(bytes.data(), bytes.size());
    return true;
  }
};

}  // namespace

std::ptrdiff_t read_fully(byte_source& in, std::span<char> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    std::ptrdiff_t got = in.read(into.subspan(filled));
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return static_cast<std::ptrdiff_t>(filled);
}

template <class Out>
convert_status read_stl(byte_source& in, std::optional<std::uint64_t> size, Out& out,
                        convert_stats& stats, const convert_options& options) {
  char head[binary_header_size];
  std::ptrdiff_t got = read_fully(in, head);
  if (got < 0) return convert_status::read_failed;
  std::span<const char> head_read(head, static_cast<std::size_t>(got));
  prefixed_source whole(head_read, in);
  if (!size) {
    // Without a size only a NUL (no text has one) tells binary from text; a binary stream is
    // read to its end, whatever count it states.
    if (std::memchr(head_read.data(), '\0', head_read.size()) != nullptr)
      return read_binary(whole, std::nullopt, out, stats, options);
  } else {
    stl_layout layout = detect_layout(head_read, *size);
    switch (layout.kind) {
      case stl_kind::binary:
        return read_binary(whole, layout.facets, out, stats, options);
      case stl_kind::broken:
        return convert_status::not_stl;
      case stl_kind::ascii:
        break;
    }
  }
  // A UTF-8 byte order mark says how the text is encoded; it is no part of the first line.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (std::string_view(head_read.data(), head_read.size()).starts_with(byte_order_mark))
    whole.prefix = head_read.subspan(byte_order_mark.size());
  return read_ascii(whole, out, stats, options);
}

template convert_status read_stl(byte_source&, std::optional<std::uint64_t>, ldraw_writer&,
                                 convert_stats&, const convert_options&);
template convert_status read_stl(byte_source&, std::optional<std::uint64_t>, triangle_sink&,
                                 convert_stats&, const convert_options&);

convert_status convert_stl(byte_source& in, std::optional<std::uint64_t> size, byte_sink& out,
                           convert_stats& stats, const convert_options& options) {
  ldraw_writer writer(out, options);
  return read_stl(in, size, writer, stats, options);
}

convert_status convert_memory(std::string_view stl, std::string& ldraw, convert_stats& stats,
                              const convert_options& options) {
  memory_source in(stl);
  string_sink out(ldraw);
  return convert_stl(in, stl.size(), out, stats, options);
}

std::string convert_text(std::string_view stl, const convert_options& options) {
  std::string ldraw;
  convert_stats stats;
  if (convert_memory(stl, ldraw, stats, options) != convert_status::ok) ldraw.clear();
  return ldraw;
}

}  // namespace facetor
