// Micro-benchmarks of the kernels that decide facetor's speed: splitting and classifying lines,
// reading the numbers of a vertex line, formatting a coordinate (and a part's number), and the
// whole conversion in memory. Run by bench/run; any Google Benchmark flag works
// (--benchmark_filter=format).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/format_g.hpp"
#include "facetor/convert.hpp"
#include "facetor/string.hpp"
#include "part/fixed_number.hpp"
#include "stl_generator.hpp"

using namespace facetor;

namespace {

// The generator's ASCII STL for `facets` facets, in memory.
std::string stl_text(long facets) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&data, &size);
  write_stl(memory, stl_encoding::ascii_lf, facets, 8);
  std::fclose(memory);
  std::string text(data, size);
  std::free(data);
  return text;
}

const std::string& sample_text() {
  static const std::string text = stl_text(20000);  // about 5 MB
  return text;
}

// The coordinates of the sample, in the order the converter writes them.
const std::vector<double>& sample_coordinates() {
  static const std::vector<double> values = [] {
    std::vector<double> all;
    std::string_view text = sample_text();
    while (!text.empty()) {
      std::size_t end = std::min(text.find('\n'), text.size());
      stl_line line = classify_stl_line(text.substr(0, end));
      if (line.kind == stl_line_kind::vertex)
        all.insert(all.end(), line.xyz.begin(), line.xyz.end());
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    return all;
  }();
  return values;
}

void split_and_classify(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    const char* line = text.data();
    const char* const end = text.data() + text.size();
    std::size_t vertices = 0;
    while (const void* found = std::memchr(line, '\n', static_cast<std::size_t>(end - line))) {
      const char* newline = static_cast<const char*>(found);
      stl_line kind = classify_stl_line({line, static_cast<std::size_t>(newline - line)});
      vertices += kind.kind == stl_line_kind::vertex;
      line = newline + 1;
    }
    benchmark::DoNotOptimize(vertices);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(split_and_classify);

void read_doubles_vertex_line(benchmark::State& state) {
  std::string_view numbers = "-3.375775e+02 -2.152428e+02 0.000000e+00";
  double xyz[3];
  for (auto _ : state) {
    benchmark::DoNotOptimize(numbers.data());
    benchmark::DoNotOptimize(string_read_doubles(numbers, xyz));
    benchmark::DoNotOptimize(xyz);
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(read_doubles_vertex_line);

// Each formatter over the sample's coordinates; items are coordinates.
template <typename Format>
void format_coordinates(benchmark::State& state, Format format) {
  const std::vector<double>& values = sample_coordinates();
  char text[32];
  for (auto _ : state) {
    for (double value : values) {
      benchmark::DoNotOptimize(format(text, text + sizeof text, value));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK_CAPTURE(format_coordinates, format_g, format_g);
// The float formatter of binary STL, over the same coordinates narrowed to float.
BENCHMARK_CAPTURE(format_coordinates, format_float_g, [](char* first, char* last, double v) {
  return format_float_g(first, last, static_cast<float>(v)).ptr;
});
BENCHMARK_CAPTURE(format_coordinates, to_chars_general_6, [](char* first, char* last, double v) {
  return std::to_chars(first, last, v, std::chars_format::general, 6).ptr;
});
BENCHMARK_CAPTURE(format_coordinates, snprintf_g, [](char* first, char* last, double v) {
  return std::snprintf(first, static_cast<std::size_t>(last - first), "%g", v);
});
// A part's numbers at three decimals: the fast path, and the plain snprintf("%.*f") way that
// it must agree with.
BENCHMARK_CAPTURE(format_coordinates, format_fixed_3, [](char* first, char* last, double v) {
  return format_fixed(first, last, v, 3).ptr;
});
BENCHMARK_CAPTURE(format_coordinates, format_fixed_plain_3, [](char* first, char* last, double v) {
  return format_fixed_plain(first, last, v, 3).ptr;
});

// The whole conversion, through the same code path as the program, into a string.
void convert_in_memory(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(convert_text(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(convert_in_memory);

}  // namespace

BENCHMARK_MAIN();
