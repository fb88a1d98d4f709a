// Fuzz target: format_decimal_g, the "%g" text of a number token straight from its digits,
// and read_decimal's value. Properties: whenever read_decimal and decimal_value give a value,
// it is the general reader's, bit for bit, over the same token; whenever format_decimal_g takes
// a token, it read exactly the token the general number reader reads and wrote what
// printf("%g") writes for the value that reader takes, within the 17 bytes of room it asks
// for. Each input is tried as it is and with its bytes mapped onto the characters of numbers,
// which most random bytes are not. At the end the run reports how many tokens the fast path
// took, so that a run shows it was reached.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/compat.hpp"
#include "core/format_g.hpp"
#include "core/printf_g.hpp"
#include "fuzz_support.hpp"
#include "string/scan.hpp"

using namespace facetor;

namespace {

struct tally {
  std::uint64_t tried = 0;
  std::uint64_t taken = 0;
  ~tally() {
    std::fprintf(stderr, "format_decimal_g took %llu of %llu tokens\n",
                 static_cast<unsigned long long>(taken), static_cast<unsigned long long>(tried));
  }
};
tally counts;

void check(std::string_view token) {
  ++counts.tried;
  // The value read without the general reader, where it is read, is the general reader's.
  const decimal_number number = read_decimal(token);
  if (double value = 0; number.length != 0 && decimal_value(number, value)) {
    scan::number_read general = scan::read_number(token);
    fuzz::require(
        number.length == general.length && compat::bit_cast<std::uint64_t>(value) ==
                                               compat::bit_cast<std::uint64_t>(general.value),
        "decimal_value is the general reader's value");
  }
  constexpr std::size_t room = 17;
  auto out = std::make_unique<char[]>(room);  // the sanitizer sees any store past it
  std::fill_n(out.get(), room, '#');
  auto [length, end] = format_decimal_g(out.get(), out.get() + room, token);
  if (length == 0) {
    fuzz::require(end == out.get() && std::string_view(out.get(), room) == std::string(room, '#'),
                  "a token left to the general path writes nothing");
    return;
  }
  ++counts.taken;
  scan::number_read general = scan::read_number(token);
  fuzz::require(length == general.length, "the token read is the general reader's token",
                std::to_string(general.length), std::to_string(length));
  fuzz::require(
      std::string_view(out.get(), std::size_t(end - out.get())) == printf_g(general.value),
      "format_decimal_g writes what printf(\"%g\") writes", printf_g(general.value),
      std::string_view(out.get(), std::size_t(end - out.get())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  check(raw);
  static constexpr std::string_view alphabet = "0123456789012345678901234567895.eE+- d";
  std::string mapped(raw);
  for (char& c : mapped) c = alphabet[static_cast<unsigned char>(c) % alphabet.size()];
  check(mapped);
  return 0;
}
