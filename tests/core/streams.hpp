// Byte sources and sinks for driving the conversion core in memory the way files, pipes and
// failing devices drive it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "facetor/convert.hpp"

namespace facetor {

// Hands out `text` in reads of at most `chunk` bytes (a pipe gives at most 64 KiB a read), then
// the end of the input; counts the bytes handed out.
struct chunked_source final : byte_source {
  std::string_view text;
  std::size_t chunk;
  std::uint64_t handed_out = 0;
  explicit chunked_source(std::string_view t, std::size_t c = SIZE_MAX) : text(t), chunk(c) {}
  std::ptrdiff_t read(std::span<char> into) override {
    std::size_t n = std::min({into.size(), text.size(), chunk});
    std::memcpy(into.data(), text.data(), n);
    text.remove_prefix(n);
    handed_out += n;
    return static_cast<std::ptrdiff_t>(n);
  }
};

// Collects what is written; refuses every write once `room` bytes were taken.
struct limited_sink final : byte_sink {
  std::string text;
  std::size_t room;
  std::uint64_t refused = 0;
  explicit limited_sink(std::size_t r = SIZE_MAX) : room(r) {}
  bool write(std::span<const char> bytes) override {
    if (bytes.size() > room - text.size()) {
      ++refused;
      return false;
    }
    text.append(bytes.data(), bytes.size());
    return true;
  }
};

}  // namespace facetor
