// Buffered writing of LDraw lines: solid headers and triangle lines. Private to the core.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "facetor/convert.hpp"

namespace facetor {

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
  // The longest triangle line: "3 ", an int, nine of " " and at most 13 "%g" characters, LF.
  static constexpr std::size_t max_triangle_line = 2 + 11 + 9 * 14 + 1;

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
