/*
 * Builds triangle lines in one buffer and passes them to the sink in large blocks. Coordinates are
 * scaled and turned first if the options ask for it, then formatted either into a vertex_text or
 * straight into the buffer. A line is put together past used_ and counts only once wrote() moves
 * used_ to its end, so nothing else may use the buffer in between. Text still buffered at the end
 * reaches the sink through finish().
 */
#include "core/ldraw_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/format_g.hpp"

namespace facetor {

vertex_formatter::vertex_formatter(const convert_options& options)
    : options_(options), moves_(options.scale != 1 || options.z_up) {}

vertex vertex_formatter::moved(const vertex& v) const {
  double s = options_.scale;
  vertex scaled{v[0] * s, v[1] * s, v[2] * s};
  if (!options_.z_up) return scaled;
  // 0.0 - z rather than -z, as a rotation matrix product gives it: a vertex on the ground
  // plane gets y "0", not "-0".
  return {scaled[0], 0.0 - scaled[2], scaled[1]};
}

void vertex_formatter::write_vertex(const vertex& v, vertex_text& text) const {
  const vertex w = moves_ ? moved(v) : v;
  char* out = text.bytes;
  char* const end = text.bytes + sizeof text.bytes;
  for (double coordinate : w) {
    *out++ = ' ';
    // Two coordinates of at most 14 bytes and a blank take 29 of the 64 bytes, which leaves 35 for
    // the third, enough for format_g's 17-byte stores.
    out = format_g(out, end, coordinate).ptr;
  }
  text.size = static_cast<std::size_t>(out - text.bytes);
}

void vertex_formatter::write_vertex(std::span<const float, 3> xyz, vertex_text& text) const {
  if (moves_) {
    write_vertex(vertex{xyz[0], xyz[1], xyz[2]}, text);
    return;
  }
  char* out = text.bytes;
  char* const end = text.bytes + sizeof text.bytes;
  for (float coordinate : xyz) {
    *out++ = ' ';
    out = format_float_g(out, end, coordinate).ptr;
  }
  text.size = static_cast<std::size_t>(out - text.bytes);
}

ldraw_writer::ldraw_writer(byte_sink& sink, const convert_options& options)
    : sink_(sink), format_(options), buffer_(new char[capacity]) {}

void ldraw_writer::flush() {
  if (used_ > 0 && !failed_) failed_ = !sink_.write({buffer_.get(), used_});
  // Emptied even after a failure, so append() and room() still find space and their callers need
  // no check.
  used_ = 0;
}

void ldraw_writer::append(std::string_view text) {
  while (!text.empty()) {
    if (used_ == capacity) flush();
    std::size_t n = std::min(text.size(), capacity - used_);
    std::memcpy(buffer_.get() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

void ldraw_writer::solid_header(std::string_view name) {
  append("\n0 solid ");
  append(name);
  append("\n\n");
}

char* ldraw_writer::room(std::size_t size) {
  if (capacity - used_ < size) flush();
  return buffer_.get() + used_;
}

void ldraw_writer::wrote(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

char* ldraw_writer::begin_triangle(int colour) {
  char* out = room(max_triangle_line);
  *out++ = '3';
  *out++ = ' ';
  return std::to_chars(out, buffer_.get() + capacity, colour).ptr;
}

void ldraw_writer::end_triangle(char* out) {
  *out++ = '\n';
  wrote(out);
}

void ldraw_writer::triangle(int colour, const vertex_text& a, const vertex_text& b,
                            const vertex_text& c) {
  char* out = begin_triangle(colour);
  for (const vertex_text* v : {&a, &b, &c}) {
    // The bytes copied beyond v->size are overwritten by the next vertex, or by the LF and the
    // next line.
    std::memcpy(out, v->bytes, vertex_text::copied);  // fixed-size copies cost no call
    out += v->size;
  }
  end_triangle(out);
}

void ldraw_writer::triangle(int colour, const vertex& a, const vertex& b, const vertex& c) {
  vertex_text texts[3];
  format_.write_vertex(a, texts[0]);
  format_.write_vertex(b, texts[1]);
  format_.write_vertex(c, texts[2]);
  triangle(colour, texts[0], texts[1], texts[2]);
}

void ldraw_writer::triangle(int colour, std::span<const float, 9> xyz) {
  if (format_.moves()) {
    triangle(colour, vertex{xyz[0], xyz[1], xyz[2]}, vertex{xyz[3], xyz[4], xyz[5]},
             vertex{xyz[6], xyz[7], xyz[8]});
    return;
  }
  char* out = begin_triangle(colour);
  char* const end = buffer_.get() + capacity;
  for (float coordinate : xyz) {
    *out++ = ' ';
    // Even at 14 bytes a coordinate, the ninth number starts at most 126 bytes into the 146
    // reserved.
    out = format_float_g(out, end, coordinate).ptr;
  }
  end_triangle(out);
}

bool ldraw_writer::finish() {
  // An empty buffer writes nothing, so a second call returns the same result.
  flush();
  return !failed_;
}

}  // namespace facetor
