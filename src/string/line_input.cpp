// Reading lines from streams and from texts held in memory, comment lines passed over.
#include <algorithm>
#include <istream>
#include <iterator>

#include "facetor/string.hpp"

namespace facetor {

namespace {

bool is_comment(std::string_view line) { return !line.empty() && line.front() == ';'; }

}  // namespace

bool get_line(std::istream& in, std::string& line) {
  // Looking ahead first leaves `line` untouched at the end of the stream, where getline
  // would already have cleared it.
  if (std::istream::traits_type::eq_int_type(in.peek(), std::istream::traits_type::eof()))
    return false;
  std::getline(in, line);  // reuses the capacity of `line`: no allocation once it is large
  return !in.fail();       // a read error inside the line sets badbit
}

bool get_line_cf(std::istream& in, std::string& line) {
  do {
    if (!get_line(in, line)) return false;
  } while (is_comment(line));
  line.resize(std::min(line.find(';'), line.size()));
  return true;
}

bool mem_get_line_cf(std::string_view text, std::size_t& pos, std::string& line) {
  if (pos >= text.size()) return false;
  std::size_t at = pos;
  do {
    std::size_t end = std::min(text.find('\n', at), text.size());
    line.clear();
    std::remove_copy(text.begin() + at, text.begin() + end, std::back_inserter(line), '\r');
    at = end < text.size() ? end + 1 : end;
  } while (is_comment(line) && at < text.size());
  pos = at;
  return !is_comment(line);
}

}  // namespace facetor
