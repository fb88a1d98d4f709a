// The obvious converter, for the benchmark to measure facetor against: fgets into a small
// buffer, atof for each coordinate, one fprintf("%g ...") per facet. It follows facetor's line
// rules closely enough to write the same bytes for the generated files, which the benchmark
// checks. Usage: stdio_convert STLFILE DATFILE
#include <strings.h>
#include <cstdio>
#include <cstring>

#include "facetor/convert.hpp"

using namespace facetor;

namespace {

// Cuts the line at its first CR or LF and trims blanks and tabs at both ends.
char* clean(char* line) {
  line[std::strcspn(line, "\r\n")] = '\0';
  std::size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t')) line[--length] = '\0';
  return line + std::strspn(line, " \t");
}

bool keyword(const char* line, const char* word) {
  std::size_t n = std::strlen(word);
  return strncasecmp(line, word, n) == 0 && (line[n] == ' ' || line[n] == '\t');
}

// Reads up to three numbers separated by blanks, tabs and commas; returns how many.
int read_xyz(const char* text, double xyz[3]) {
  int count = 0;
  while (count < 3) {
    text += std::strspn(text, " \t,");
    std::size_t length = std::strcspn(text, " \t,");
    if (length == 0 || std::strspn(text, "+-.0123456789eE") < length) break;
    xyz[count++] = std::atof(text);
    text += length;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage:  stdio_convert STLFILE DATFILE\n", stderr);
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "r");
  std::FILE* out = in ? std::fopen(argv[2], "w") : nullptr;
  if (!out) return 1;

  char buffer[190];
  double vertices[3][3];
  int pending = 0;
  int colour = initial_colour;
  while (std::fgets(buffer, sizeof buffer, in)) {
    char* line = clean(buffer);
    if (keyword(line, "solid")) {
      const char* name = line + 6 + std::strspn(line + 6, " \t");
      colour = solid_colour(name, colour);
      std::fprintf(out, "\n0 solid %s\n\n", name);
      pending = 0;
    } else if (keyword(line, "endsolid")) {
      pending = 0;
    } else if (double xyz[3]; keyword(line, "vertex") && read_xyz(line + 7, xyz) == 3) {
      if (pending < 3) std::memcpy(vertices[pending], xyz, sizeof xyz);
      ++pending;
    } else {
      if (pending >= 3)
        std::fprintf(out, "3 %d %g %g %g %g %g %g %g %g %g\n", colour, vertices[0][0],
                     vertices[0][1], vertices[0][2], vertices[1][0], vertices[1][1], vertices[1][2],
                     vertices[2][0], vertices[2][1], vertices[2][2]);
      pending = 0;
    }
  }
  std::fclose(out);
  std::fclose(in);
  return 0;
}
