// A program outside the tree that uses both installed libraries through their headers.
#include <cstdio>

#include <facetor/convert.hpp>
#include <facetor/string.hpp>

int main() {
  std::string grouped = facetor::comma_print(1234567);
  std::string ldraw =
      facetor::convert_text("vertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9.5\nendloop\n");
  std::printf("%s\n%s", grouped.c_str(), ldraw.c_str());
}
