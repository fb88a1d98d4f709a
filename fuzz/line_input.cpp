// Fuzz target: the line readers over a stream and over a text in memory.
// Properties: each reader returns exactly the lines that a plain split of the text at line
// feeds gives, comment lines passed over and lines cut or cleaned as its contract says; the
// stream readers give the same lines however the stream hands out its bytes, and no line cut
// off by a read error; the memory
// reader's position only moves forward, stays within the text and ends at its end.
#include <algorithm>
#include <cstdint>
#include <ios>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "facetor/string.hpp"
#include "fuzz_support.hpp"

using namespace facetor;

namespace {

// The text split at line feeds: a last line without one counts, no empty line follows a last
// line feed.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t newline = std::min(text.find('\n', pos), text.size());
    lines.emplace_back(text.substr(pos, newline - pos));
    pos = newline + 1;
  }
  return lines;
}

bool comment(std::string_view line) { return !line.empty() && line.front() == ';'; }

// Hands out the text a few bytes at a time, as a pipe or a slow device may; with a limit, the
// read after `limit` bytes fails the way a streambuf reports a device error, by throwing (the
// stream turns that into badbit).
class trickle_buffer : public std::streambuf {
 public:
  trickle_buffer(std::string_view text, std::size_t chunk, std::size_t limit = SIZE_MAX)
      : text_(text.substr(0, limit)), chunk_(chunk), fails_(limit < text.size()) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (text_.empty()) {
      if (fails_) throw std::ios_base::failure("read error");
      return traits_type::eof();
    }
    std::size_t n = std::min(chunk_, text_.size());
    current_.assign(text_.substr(0, n));
    text_.remove_prefix(n);
    setg(current_.data(), current_.data(), current_.data() + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string_view text_;
  std::size_t chunk_;
  bool fails_;
  std::string current_;
};

template <typename Reader>
std::vector<std::string> read_all(std::istream& in, Reader reader) {
  std::vector<std::string> lines;
  std::string line;
  while (reader(in, line)) {
    lines.push_back(line);
    fuzz::require(lines.size() <= 1'000'000, "a stream reader ends");
  }
  fuzz::require(!reader(in, line), "a stream reader stays at the end");
  return lines;
}

void require_same(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                  std::string_view what) {
  fuzz::require(actual.size() == expected.size(), what);
  for (std::size_t i = 0; i < expected.size(); ++i)
    fuzz::require(actual[i] == expected[i], what, expected[i], actual[i]);
}

void check_stream_readers(std::string_view text, std::size_t chunk) {
  std::vector<std::string> lines = split_lines(text);
  std::vector<std::string> uncommented;
  for (const std::string& line : lines)
    if (!comment(line)) uncommented.push_back(line.substr(0, line.find(';')));

  // Each reader over the whole text at once and over the text in small reads.
  auto check = [&](auto reader, const std::vector<std::string>& expected, std::string_view what) {
    std::istringstream whole{std::string(text)};
    require_same(expected, read_all(whole, reader), what);
    trickle_buffer buffer(text, chunk);
    std::istream trickled(&buffer);
    require_same(expected, read_all(trickled, reader), what);
  };
  check(get_line, lines, "get_line returns each line without its LF");
  check(get_line_cf, uncommented, "get_line_cf passes over comments and cuts at ';'");
}

// A read error ends the reading: the lines completed before it come back, a line it cuts off
// does not.
void check_read_error(std::string_view text, std::size_t chunk, std::size_t limit) {
  trickle_buffer buffer(text, chunk, limit);
  std::istream in(&buffer);
  std::string_view delivered = text.substr(0, limit);
  std::size_t complete = delivered.rfind('\n');
  std::vector<std::string> expected =
      split_lines(complete == std::string_view::npos ? "" : delivered.substr(0, complete + 1));
  if (limit >= text.size()) expected = split_lines(text);
  require_same(expected, read_all(in, get_line), "get_line stops at a read error");
}

void check_memory_reader(std::string_view text) {
  std::vector<std::string> expected;
  for (std::string line : split_lines(text)) {
    std::erase(line, '\r');
    if (!comment(line)) expected.push_back(line);
  }
  std::vector<std::string> actual;
  std::size_t pos = 0;
  std::string line;
  for (;;) {
    std::size_t before = pos;
    bool found = mem_get_line_cf(text, pos, line);
    fuzz::require(pos <= text.size(), "the position stays within the text");
    if (!found) break;
    fuzz::require(pos > before, "each line found moves the position on");
    // The position stands after a line feed or at the end.
    fuzz::require(pos == text.size() || text[pos - 1] == '\n', "the position ends a line");
    actual.push_back(line);
  }
  fuzz::require(pos == text.size(), "a reading pass ends at the end of the text");
  fuzz::require(!mem_get_line_cf(text, pos, line) && pos == text.size(),
                "the memory reader stays at the end");
  require_same(expected, actual, "mem_get_line_cf drops CRs and passes over comments");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 7;
  check_stream_readers(text, chunk);
  check_read_error(text, chunk, size == 0 ? 0 : (std::size_t{data[0]} * 31) % (size + 1));
  check_memory_reader(text);
  return 0;
}
