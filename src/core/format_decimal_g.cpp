// "%g" text straight from a number's digits, for the ASCII coordinates exporters write.
#include <bit>
#include <cfloat>
#include <cstdint>

#include "core/format_g.hpp"
#include "core/g_digits.hpp"
#include "core/read_digits.hpp"

namespace facetor {

namespace {

// A decimal of at most 15 significant digits is more than half a double's spacing away from
// any other such decimal, so the double nearest to it lies on the same side of every rounding
// point of six digits (decimals of seven digits ending in 5) as the decimal itself, unless the
// decimal is that point: then only the double's own bits can say which way it rounds, and the
// double is made and formatted.
constexpr int most_significant_digits = 15;

#ifndef FACETOR_FORMAT_G_TO_CHARS

// Far inside the doubles' normal range, and short of the three-digit exponents of "%g".
constexpr int most_decimal_exponent = 90;

// The count of decimal digits of `value` (1 to 10^15 - 1): log10 from the bit width, corrected
// by one comparison.
int decimal_digits(std::uint64_t value) {
  int guess = (std::bit_width(value) * 1233) >> 12;  // 1233 / 2^12 is log10(2) closely enough
  return guess + (value >= powers_of_ten[guess]);
}

#endif

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Reads the layout of "%e" and its kin at `p`, after the sign: a digit, a point, one to eight
// digits, e or E, a sign and two or three digits, with at least ten bytes from `p` to `end`.
// Fills `number` as the reader below does and returns where the token ends, or nullptr for any
// other token, which that reader then takes.
[[gnu::always_inline]] inline const char* read_e_layout(const char* p, const char* end,
                                                        decimal_number& number) {
  if (std::endian::native != std::endian::little || end - p < 10 || !is_digit(p[0]) || p[1] != '.')
    return nullptr;
  std::uint64_t values;
  const int fraction_digits = digit_run(eight_bytes(p + 2), values);
  const char* marker = p + 2 + fraction_digits;
  if (fraction_digits == 0 || end - marker < 4 || (marker[0] | 0x20) != 'e' ||
      (marker[1] != '-' && marker[1] != '+') || !is_digit(marker[2]) || !is_digit(marker[3]))
    return nullptr;
  int exponent = (marker[2] - '0') * 10 + (marker[3] - '0');
  const char* stop = marker + 4;
  if (stop < end && is_digit(*stop)) exponent = exponent * 10 + (*stop++ - '0');
  if (stop < end && is_digit(*stop)) return nullptr;  // four digits, which the reader refuses
  number.significand = static_cast<std::uint64_t>(p[0] - '0') * powers_of_ten[fraction_digits] +
                       digits_value(values, fraction_digits);
  number.exponent = (marker[1] == '-' ? -exponent : exponent) - fraction_digits;
  return stop;
}

// read_decimal, kept inline wherever it is used: it runs for every coordinate, and a call
// with its result in memory costs a fifth of its time.
[[gnu::always_inline]] inline decimal_number read_exporter_number(std::string_view token) {
  const char* p = token.data();
  const char* const end = p + token.size();
  decimal_number number;
  number.negative = p < end && *p == '-';
  p += p < end && (*p == '-' || *p == '+');
  if (const char* stop = read_e_layout(p, end, number)) {
    number.length = static_cast<std::size_t>(stop - token.data());
    return number;
  }

  // The mantissa's digits, the point left out: more than 18 could wrap, and are refused below.
  // The integer part is short in what exporters write; the fraction often has six digits or
  // more, read eight at a time.
  std::uint64_t significand = 0;
  int digits = 0;
  for (; p < end && is_digit(*p); ++p, ++digits) significand = significand * 10 + (*p - '0');
  int fraction_digits = 0;
  if (p < end && *p == '.') {
    fraction_digits = read_digits(++p, end, significand);
    digits += fraction_digits;
  }
  if (digits == 0 || digits > 18 || significand >= powers_of_ten[most_significant_digits])
    return {};

  // e or E, a sign, one to three digits. Markers without digits and d or D markers are left
  // to the general reader.
  int exponent = -fraction_digits;
  if (p < end && (*p | 0x20) == 'd') return {};
  if (p < end && (*p | 0x20) == 'e') {
    ++p;
    const bool negative_exponent = p < end && *p == '-';
    p += p < end && (*p == '-' || *p == '+');
    int written = 0;
    int exponent_digits = 0;
    for (; p < end && is_digit(*p) && exponent_digits < 4; ++p, ++exponent_digits)
      written = written * 10 + (*p - '0');
    if (exponent_digits == 0 || exponent_digits > 3) return {};
    exponent += negative_exponent ? -written : written;
  }
  number.significand = significand;
  number.exponent = exponent;
  number.length = static_cast<std::size_t>(p - token.data());
  return number;
}

}  // namespace

decimal_number read_decimal(std::string_view token) { return read_exporter_number(token); }

bool decimal_value(const decimal_number& number, double& value) {
  if constexpr (FLT_EVAL_METHOD != 0) return false;  // double arithmetic in wider registers
  const std::uint64_t significand = number.significand;
  const int exponent = number.exponent;
  if (exponent < -22 || exponent > 22) return false;
  const double magnitude = exponent < 0 ? double(significand) / exact_powers_of_ten[-exponent]
                                        : double(significand) * exact_powers_of_ten[exponent];
  value = number.negative ? -magnitude : magnitude;
  return true;
}

decimal_g_result format_decimal_g(char* first, char* last, std::string_view token) {
#ifdef FACETOR_FORMAT_G_TO_CHARS
  (void)first, (void)last, (void)token;
  return {0, first};  // the benchmark's baseline formats every value by std::to_chars
#else
  // The text is built in 8-byte words laid out as little-endian stores lay them.
  if (std::endian::native != std::endian::little || last - first < 17) return {0, first};
  const decimal_number number = read_exporter_number(token);
  if (number.length == 0) return {0, first};
  const std::uint64_t significand = number.significand;

  // Nothing is written before the token is known to be taken.
  char* out = first;
  if (significand == 0) {
    *out = '-';
    out += number.negative;
    *out++ = '0';
    return {number.length, out};
  }
  const int significant = decimal_digits(significand);
  // The value is significand * 10^exponent; its first digit stands for 10^decimal_exponent.
  int decimal_exponent = significant - 1 + number.exponent;
  if (decimal_exponent < -most_decimal_exponent || decimal_exponent > most_decimal_exponent)
    return {0, first};

  std::uint64_t six = 0;
  if (significant <= 6) {
    six = significand * powers_of_ten[6 - significant];
  } else {
    const std::uint64_t divisor = powers_of_ten[significant - 6];
    six = significand / divisor;
    const std::uint64_t twice_remainder = 2 * (significand - six * divisor);
    if (twice_remainder == divisor) {
      // Halfway, which a seventh digit of 5 makes common: the double's bits decide.
      double value = 0;
      if (!decimal_value(number, value)) return {0, first};
      return {number.length, format_g(first, last, value).ptr};
    }
    six += twice_remainder > divisor;
    if (six == 1000000) {
      six = 100000;
      ++decimal_exponent;
    }
  }
  *out = '-';
  out += number.negative;
  return {number.length, write_g_digits(out, static_cast<std::uint32_t>(six), decimal_exponent)};
#endif
}

}  // namespace facetor
