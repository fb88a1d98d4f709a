// Buffered writing of LDraw lines: solid headers and triangle lines. Private to the core and
// the part builder.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "core/triangle_sink.hpp"
#include "facetor/convert.hpp"

namespace facetor {

// Collects output in one large buffer and hands it to the sink in large writes. After a
// failed write it drops everything; finish() reports the failure. Final, so that the readers
// instantiated for it call it directly.
class ldraw_writer final : public triangle_sink {
 public:
  explicit ldraw_writer(byte_sink& sink, const convert_options& options = {});
  // "\n0 solid NAME\n\n"
  void solid_header(std::string_view name) override;
  // "3 COLOUR x y z x y z x y z\n", each coordinate scaled and turned as the options say, then
  // written as "%g" writes it.
  void triangle(int colour, const vertex& a, const vertex& b, const vertex& c) override;
  // The same for vertices already written as text.
  void triangle(int colour, const vertex_text& a, const vertex_text& b, const vertex_text& c);
  // The same for the three vertices of a binary STL record (x1 y1 z1 ... z3): the same text as
  // the floats widened to double, by the faster float formatter when the options move nothing.
  void triangle(int colour, std::span<const float, 9> xyz) override;
  // True once a write failed: nothing more will be written.
  bool failed() const override { return failed_; }
  // Writes `text` as it is.
  void append(std::string_view text);
  // The longest text that room() makes room for.
  static constexpr std::size_t max_room = std::size_t{1} << 12;
  // Room for up to `size` bytes (at most max_room) after what is buffered, for a caller that
  // puts its text together in place; wrote() keeps it.
  char* room(std::size_t size);
  // Keeps what was put in the room up to `end`.
  void wrote(const char* end);
  // Writes what is buffered; false when any write failed.
  bool finish() override;

 private:
  // 1 MiB: each write is a system call, dear on a virtual machine; writes of this size made
  // the plain conversion 3 to 5% faster than writes of 64 KiB, and a part's 70 MB 8%, for a
  // megabyte more of memory.
  static constexpr std::size_t capacity = std::size_t{1} << 20;
  // The room a triangle line takes: "3 ", an int, three vertices (the last one's bytes copied
  // whole), LF.
  static constexpr std::size_t max_triangle_line = 2 + 11 + 2 * 42 + vertex_text::copied + 1;

  void flush();
  // Makes room for a triangle line and writes "3 COLOUR"; returns where the coordinates go.
  char* begin_triangle(int colour);
  // Ends the line begun at the buffer's end with LF, the coordinates written up to `out`.
  void end_triangle(char* out);
  static_assert(max_triangle_line <= max_room && max_room <= capacity);

  byte_sink& sink_;
  vertex_formatter format_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace facetor
