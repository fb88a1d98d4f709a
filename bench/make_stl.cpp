// Writes a large, deterministic STL file for the benchmark.
// Usage: make_stl [--crlf | --binary] [--solids N | --torus] FACETS OUTPUT
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stl_generator.hpp"

namespace {

int usage() {
  std::fputs("usage:  make_stl [--crlf | --binary] [--solids N | --torus] FACETS OUTPUT\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  stl_encoding encoding = stl_encoding::ascii_lf;
  int solids = 8;
  bool torus = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--crlf") == 0) {
      encoding = stl_encoding::ascii_crlf;
    } else if (std::strcmp(argv[i], "--binary") == 0) {
      encoding = stl_encoding::binary;
    } else if (std::strcmp(argv[i], "--torus") == 0) {
      torus = true;
    } else if (std::strcmp(argv[i], "--solids") == 0 && i + 1 < argc) {
      solids = std::atoi(argv[++i]);
    } else {
      return usage();
    }
  }
  if (argc - i != 2 || solids < 1) return usage();
  long facets = std::atol(argv[i]);
  std::FILE* out = std::fopen(argv[i + 1], "wb");
  if (facets < 0 || !out) return usage();

  if (torus) {
    write_torus(out, encoding, facets);
  } else {
    write_stl(out, encoding, facets, solids);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
