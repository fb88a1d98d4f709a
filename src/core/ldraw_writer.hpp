// Buffered writing of LDraw lines: solid headers and triangle lines. Private to the core.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "facetor/convert.hpp"

namespace facetor {

// One vertex as a triangle line holds it: " x y z", each coordinate as "%g" writes it (at most
// 14 characters with its blank), with room for the formatters' 8-byte stores.
struct vertex_text {
  static constexpr std::size_t copied = 48;  // bytes copied whatever the size: at least 42
  char bytes[64] = {};
  std::size_t size = 0;
};

// Collects output in one large buffer and hands it to the sink in large writes. After a
// failed write it drops everything; finish() reports the failure.
class ldraw_writer {
 public:
  explicit ldraw_writer(byte_sink& sink, const convert_options& options = {});
  // "\n0 solid NAME\n\n"
  void solid_header(std::string_view name);
  // "3 COLOUR x y z x y z x y z\n", each coordinate scaled and turned as the options say, then
  // written as "%g" writes it.
  void triangle(int colour, vertex a, vertex b, vertex c);
  // The same for vertices already written as text.
  void triangle(int colour, const vertex_text& a, const vertex_text& b, const vertex_text& c);
  // The text of `v` in a triangle line, scaled and turned as the options say.
  void write_vertex(const vertex& v, vertex_text& text) const;
  // False when the options leave every coordinate as read: a coordinate's text is then the
  // text of the number read, which need not pass through a double.
  bool moves() const { return moves_; }
  // True once a write failed: nothing more will be written.
  bool failed() const { return failed_; }
  // The same for the three vertices of a binary STL record (x1 y1 z1 ... z3): the same text as
  // the floats widened to double, by the faster float formatter when the options move nothing.
  void triangle(int colour, std::span<const float, 9> xyz);
  // Writes `text` as it is.
  void append(std::string_view text);
  // Writes what is buffered; false when any write failed.
  bool finish();

 private:
  // 64 KiB: writes of this size cost nothing per line; more would only fault in more pages.
  static constexpr std::size_t capacity = std::size_t{1} << 16;
  // The room a triangle line takes: "3 ", an int, three vertices (the last one's bytes copied
  // whole), LF.
  static constexpr std::size_t max_triangle_line = 2 + 11 + 2 * 42 + vertex_text::copied + 1;

  void flush();
  // Makes room for a triangle line and writes "3 COLOUR"; returns where the coordinates go.
  char* begin_triangle(int colour);
  // Ends the line begun at the buffer's end with LF, the coordinates written up to `out`.
  void end_triangle(char* out);
  vertex moved(const vertex& v) const;

  byte_sink& sink_;
  convert_options options_;
  bool moves_;  // false for the default options, which leave every coordinate as read
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace facetor
