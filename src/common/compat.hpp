// What some C++20 standard libraries lack or write their own way, in one place; the rest of
// the code uses these names. CMake finds what the library has (FACETOR_STD_FROM_CHARS,
// FACETOR_STD_TO_CHARS: floating-point from_chars and to_chars) and fast_float
// (FACETOR_FAST_FLOAT), and nothing else tests a library.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#ifndef FACETOR_STD_TO_CHARS
#include <cstdio>
#include <string>
#endif
#ifdef FACETOR_FAST_FLOAT
#include <fast_float.h>
#endif

namespace facetor::compat {

// --- bit_cast (libc++ before 14 has none) ----------------------------------------------------
#ifdef __cpp_lib_bit_cast
using std::bit_cast;
#else
// The compiler's own, which std::bit_cast is made of.
template <typename To, typename From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

// --- Reading a double --------------------------------------------------------------------------
#ifdef FACETOR_FAST_FLOAT
// std::from_chars for a double through fast_float, which reads the same grammar but gives
// infinity or zero for a value out of range: that is reported as std::from_chars reports it,
// result_out_of_range with `value` left as it was.
inline std::from_chars_result fast_float_from_chars(const char* first, const char* last,
                                                    double& value) noexcept {
  double read = 0;
  auto [end, error] = fast_float::from_chars(first, last, read);
  if (error != std::errc{}) return {end, error};
  // Only a written infinity may read as one; a zero from digits that are not all zeros
  // underflowed (the exponent's digits do not count).
  const char* mantissa = first + (*first == '-');
  const bool written_infinity = *mantissa == 'i' || *mantissa == 'I';
  const char* mantissa_end =
      std::find_if(mantissa, end, [](char c) { return c == 'e' || c == 'E'; });
  const bool nonzero_digit = std::find_if(mantissa, mantissa_end, [](char c) {
                               return c >= '1' && c <= '9';
                             }) != mantissa_end;
  if ((std::isinf(read) && !written_infinity) || (read == 0 && nonzero_digit))
    return {end, std::errc::result_out_of_range};
  value = read;
  return {end, error};
}
#endif

// std::from_chars for a double (general format), on every library: fast_float where the
// library has none (libc++ before 20).
inline std::from_chars_result from_chars(const char* first, const char* last,
                                         double& value) noexcept {
#ifdef FACETOR_STD_FROM_CHARS
  return std::from_chars(first, last, value);
#else
  return fast_float_from_chars(first, last, value);
#endif
}

// --- Writing a double --------------------------------------------------------------------------
// The longest text any formatter here writes for NaN or an infinity.
inline constexpr std::size_t nonfinite_room = 4;

// NaN and infinity as printf writes them, "nan", "-nan", "inf", "-inf", whatever the library's
// to_chars writes ("nan(snan)", "-nan(ind)"...); the same contract as std::to_chars.
inline std::to_chars_result nonfinite_chars(char* first, char* last, double value) noexcept {
  const std::string_view text = std::isnan(value) ? "-nan" : "-inf";
  const std::size_t sign = std::signbit(value) ? 0 : 1;
  if (static_cast<std::size_t>(last - first) < text.size() - sign)
    return {last, std::errc::value_too_large};
  return {std::copy(text.begin() + sign, text.end(), first), std::errc{}};
}

#ifndef FACETOR_STD_TO_CHARS
// printf's own conversion where the library has no floating-point to_chars (libc++ before 14,
// with a C library whose decimal point is always '.', as emscripten's). `conversion` is f, e
// or g; the text is made whole first, as snprintf always ends it with a NUL.
inline std::to_chars_result printf_chars(char* first, char* last, double value, char conversion,
                                         int precision) {
  const char format[] = {'%', '.', '*', conversion, '\0'};
  const int length = std::snprintf(nullptr, 0, format, precision, value);
  if (length < 0 || length > last - first) return {last, std::errc::value_too_large};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, precision, value);
  return {std::copy_n(text.data(), length, first), std::errc{}};
}
#endif

// std::to_chars of a double with a format and a precision, NaN and infinity as printf writes
// them.
inline std::to_chars_result to_chars(char* first, char* last, double value,
                                     std::chars_format format, int precision) {
  if (!std::isfinite(value)) return nonfinite_chars(first, last, value);
#ifdef FACETOR_STD_TO_CHARS
  return std::to_chars(first, last, value, format, precision);
#else
  const char conversion = format == std::chars_format::fixed        ? 'f'
                          : format == std::chars_format::scientific ? 'e'
                                                                    : 'g';
  return printf_chars(first, last, value, conversion, precision);
#endif
}

#ifdef FACETOR_STD_TO_CHARS
// std::to_chars's shortest texts of a double that read back as it, NaN and infinity as printf
// writes them.
inline std::to_chars_result to_chars(char* first, char* last, double value) noexcept {
  if (!std::isfinite(value)) return nonfinite_chars(first, last, value);
  return std::to_chars(first, last, value);
}
inline std::to_chars_result to_chars(char* first, char* last, double value,
                                     std::chars_format format) noexcept {
  if (!std::isfinite(value)) return nonfinite_chars(first, last, value);
  return std::to_chars(first, last, value, format);
}
#endif

// --- Threads -----------------------------------------------------------------------------------
// A thread that is joined when it is destroyed, as std::jthread is (libc++ before 18 has
// none); it has no stop token.
class joining_thread {
 public:
  template <typename Function>
  explicit joining_thread(Function&& function) : thread_(std::forward<Function>(function)) {}
  joining_thread(joining_thread&&) noexcept = default;
  joining_thread& operator=(joining_thread&&) = delete;
  ~joining_thread() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace facetor::compat
