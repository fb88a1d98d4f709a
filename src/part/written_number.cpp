// Coordinates read back from a vertex's written text, once for each vertex kept: the part's
// geometry is that of the numbers written.
#include <bit>
#include <charconv>
#include <cstring>

#include "common/compat.hpp"
#include "core/read_digits.hpp"
#include "part/part_builder.hpp"

namespace facetor {

namespace {

// --- Reading the written numbers -------------------------------------------------------------

// Reads the number at `p` up to a blank or `end` when it takes one exact multiplication or
// division: at most 15 digits, a power of ten up to 22, as "%g" writes them. Returns where it
// stopped, or nullptr for anything else, which from_chars then reads.
const char* read_short_number(const char* p, const char* end, double& value) {
  const bool negative = p != end && *p == '-';
  p += negative;
  std::uint64_t digits = 0;  // wraps past 19 digits, which count refuses
  int count = read_digits(p, end, digits), scale = 0;
  if (p != end && *p == '.') {
    int decimals = read_digits(++p, end, digits);
    count += decimals;
    scale = -decimals;
  }
  if (p != end && *p == 'e') {
    ++p;
    const bool down = p != end && *p == '-';
    p += p != end && (*p == '-' || *p == '+');
    const char* const exponent_digits = p;
    int exponent = 0;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10 && p - exponent_digits < 4; ++p)
      exponent = exponent * 10 + (*p - '0');
    if (p == exponent_digits) return nullptr;
    scale += down ? -exponent : exponent;
  }
  if ((p != end && *p != ' ') || count == 0 || count > 15 || scale < -22 || scale > 22)
    return nullptr;
  double magnitude = static_cast<double>(digits);
  magnitude =
      scale < 0 ? magnitude / exact_powers_of_ten[-scale] : magnitude * exact_powers_of_ten[scale];
  value = negative ? -magnitude : magnitude;
  return p;
}

// Bytes after the blank that ends a token that the readers below may read: a number's eight
// bytes and the byte after them.
constexpr std::size_t slack = 15;
// Reads the number at `p` when it is what "%g" writes in fixed notation and fits eight bytes
// after its sign: an optional '-', digits, and optionally '.' and digits (seven at most), then a
// blank; `slack` bytes after the blank must be readable. Returns where it stopped (at the
// blank), or nullptr for anything else, which read_short_number then reads.
inline const char* read_fixed_number(const char* p, double& value) {
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  const bool negative = *p == '-';
  p += negative;
  std::uint64_t chunk = eight_bytes(p), values;
  int total = digit_run(chunk, values), decimals = 0;
  if (total == 0 || total == 8) return nullptr;
  const char* stop = p + total;
  if (*stop == '.') {
    // The bytes after the point moved down over it, so that the digits are one run (the last
    // byte, zero, ends it).
    const std::uint64_t before = (std::uint64_t{1} << (8 * total)) - 1;
    const int integer_digits = total;
    total = digit_run((chunk & before) | ((chunk >> 8) & ~before), values);
    decimals = total - integer_digits;
    if (decimals == 0) return nullptr;
    stop = p + total + 1;
  }
  if (*stop != ' ') return nullptr;
  // At most seven digits and a power of ten up to 6: exact before one correctly rounded division.
  double magnitude =
      static_cast<double>(digits_value(values, total)) / exact_powers_of_ten[decimals];
  value = negative ? -magnitude : magnitude;
  return stop;
}

}  // namespace

bool read_written_number(std::string_view token, double& value) {
  // The token in a room with a blank and slack after it, as the builder reads its lines.
  char room[64 + 1 + slack];
  if (token.size() <= 64) {
    std::memcpy(room, token.data(), token.size());
    std::memset(room + token.size(), ' ', 1 + slack);
    const char* end = room + token.size();
    const char* stop = read_fixed_number(room, value);
    if (!stop) stop = read_short_number(room, end, value);
    if (stop == end) return true;
  } else {
    const char* const end = token.data() + token.size();
    if (read_short_number(token.data(), end, value) == end) return true;
  }
  const char* const end = token.data() + token.size();
  auto [stop, error] = compat::from_chars(token.data(), end, value);
  return error == std::errc() && stop == end;
}

}  // namespace facetor
