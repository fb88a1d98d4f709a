// How many values the formatter tests compare with printf("%g").
#pragma once

#include <cstdint>
#include <cstdlib>

namespace facetor {

// FACETOR_FORMAT_G_SAMPLES, set by the build (tens of millions when optimised, a few hundred
// thousand under the sanitizers and in debug builds), or the environment variable of that name.
inline std::uint64_t format_sample_count() {
  if (const char* text = std::getenv("FACETOR_FORMAT_G_SAMPLES"))
    return std::strtoull(text, nullptr, 10);
  return FACETOR_FORMAT_G_SAMPLES;
}

}  // namespace facetor
