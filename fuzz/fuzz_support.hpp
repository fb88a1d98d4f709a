// What every fuzz target shares: stopping on a broken property, and taking parameters and texts
// out of the fuzz bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzz {

// `text` with line ends and tabs as \n, \r, \t and every other byte outside printable ASCII
// as \xNN, so that a report shows them exactly.
inline std::string escaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += char(c);
    } else if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    }
  }
  return out;
}

// Stops the run when a property does not hold. abort() is what libFuzzer treats as a finding
// (it keeps the input), and what makes a corpus replay fail in a build without libFuzzer.
inline void require(bool holds, std::string_view what, std::string_view expected = {},
                    std::string_view actual = {}) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %.*s\n", int(what.size()), what.data());
  if (!expected.empty() || !actual.empty()) {
    std::fprintf(stderr, "  expected: \"%s\"\n  actual:   \"%s\"\n", escaped(expected).c_str(),
                 escaped(actual).c_str());
  }
  std::abort();
}

// Reads parameters off the front of the fuzz bytes and texts off the rest. Missing bytes read
// as zero, so every input, however short, gives a complete set of parameters.
class reader {
 public:
  reader(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }

  // The raw bytes of a T (int, double, ...), so every bit pattern, NaN and infinity included,
  // can turn up.
  template <typename T>
  T value() {
    unsigned char bytes[sizeof(T)] = {};
    std::size_t n = rest_.size() < sizeof(T) ? rest_.size() : sizeof(T);
    std::memcpy(bytes, rest_.data(), n);
    rest_.remove_prefix(n);
    T v;
    std::memcpy(&v, bytes, sizeof(T));
    return v;
  }

  // The bytes up to the next `separator` (which is consumed), or all that is left.
  std::string_view text(char separator) {
    std::size_t end = rest_.find(separator);
    std::string_view piece = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return piece;
  }

  std::size_t size() const { return rest_.size(); }

  std::string_view rest() {
    std::string_view piece = rest_;
    rest_ = {};
    return piece;
  }

 private:
  std::string_view rest_;
};

// Separates the texts of a target that takes more than one. A byte that ordinary texts rarely
// hold, so that mutations of the texts seldom move the boundary.
inline constexpr char text_separator = '\xff';

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
