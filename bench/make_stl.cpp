// Writes a large, deterministic STL file for the benchmark.
// Usage: make_stl [--crlf | --binary] [--solids N | --torus | --fan | --random-texts |
//                 --crafted-texts] FACETS OUTPUT
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stl_generator.hpp"

namespace {

// Hands back the exit status, so that main can print the text and leave in one step; 2 keeps bad
// usage apart from the 1 of a failed close.
int usage() {
  std::fputs(
      "usage:  make_stl [--crlf | --binary] [--solids N | --torus | --fan | --random-texts |\n"
      "                 --crafted-texts] FACETS OUTPUT\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  stl_encoding encoding = stl_encoding::ascii_lf;
  // Read by the random-facets shape alone; each other shape writes a single solid.
  int solids = 8;
  enum class shape {
    random_facets,
    torus,
    fan,
    random_texts,
    crafted_texts
  } kind = shape::random_facets;
  int i = 1;
  // Options end at the first argument without a leading dash, so they must all come before FACETS.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--crlf") == 0) {
      encoding = stl_encoding::ascii_crlf;
    } else if (std::strcmp(argv[i], "--binary") == 0) {
      encoding = stl_encoding::binary;
    } else if (std::strcmp(argv[i], "--torus") == 0) {
      kind = shape::torus;
    } else if (std::strcmp(argv[i], "--fan") == 0) {
      kind = shape::fan;
    } else if (std::strcmp(argv[i], "--random-texts") == 0) {
      kind = shape::random_texts;
    } else if (std::strcmp(argv[i], "--crafted-texts") == 0) {
      kind = shape::crafted_texts;
    } else if (std::strcmp(argv[i], "--solids") == 0 && i + 1 < argc) {
      // The increment steps over the value. With no value left the test above fails and usage()
      // answers; atoi turns a word into 0, which the check after the loop rejects.
      solids = std::atoi(argv[++i]);
    } else {
      return usage();
    }
  }
  if (argc - i != 2 || solids < 1) return usage();
  long facets = std::atol(argv[i]);
  std::FILE* out = std::fopen(argv[i + 1], "wb");
  if (facets < 0 || !out) return usage();

  switch (kind) {
    case shape::random_facets:
      write_stl(out, encoding, facets, solids);
      break;
    case shape::torus:
      write_torus(out, encoding, facets);
      break;
    case shape::fan:
      write_fan(out, encoding, facets);
      break;
    case shape::random_texts:
    case shape::crafted_texts:
      // Takes no encoding: these two shapes come out as ASCII with LF whatever was asked.
      write_vertex_texts(out, facets, kind == shape::crafted_texts);
      break;
  }
  // Closing flushes what is still buffered, so a failure of that last write shows in the exit
  // status.
  return std::fclose(out) == 0 ? 0 : 1;
}
