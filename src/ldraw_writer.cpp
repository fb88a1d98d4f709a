/*
 * Gathers LDraw text in one fixed buffer and passes it to the sink when room runs out. Long text
 * is split across flushes, while a triangle line is formatted in place and never split. The last
 * bytes go out only through finish().
 */
#include "ldraw_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "format_g.hpp"

ldraw_writer::ldraw_writer(byte_sink& sink) : sink_(sink), buffer_(new char[capacity]) {}

// Empties the buffer even after a failed write, so append() finds room again and its loop ends.
// The failure sticks, and the sink is not called again.
void ldraw_writer::flush() {
  if (used_ > 0 && !failed_) failed_ = !sink_.write({buffer_.get(), used_});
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

void ldraw_writer::triangle(int colour, const vertex& a, const vertex& b, const vertex& c) {
  // Room for a whole line is made first, as the single characters below are stored unchecked and
  // the formatters' error codes are not read.
  if (capacity - used_ < max_triangle_line) flush();
  char* out = buffer_.get() + used_;
  char* const end = buffer_.get() + capacity;
  *out++ = '3';
  *out++ = ' ';
  out = std::to_chars(out, end, colour).ptr;
  for (const vertex* v : {&a, &b, &c}) {
    for (double coordinate : {v->x, v->y, v->z}) {
      *out++ = ' ';
      out = format_g(out, end, coordinate).ptr;
    }
  }
  *out++ = '\n';
  used_ = static_cast<std::size_t>(out - buffer_.get());
}

bool ldraw_writer::finish() {
  flush();
  return !failed_;
}
