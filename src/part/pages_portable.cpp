/*
 * Serves page requests from the C heap, ignoring the paging hints.
 */
#include <cstdlib>

#include "part/pages.hpp"

namespace facetor {

void* allocate_pages(std::size_t bytes, bool, bool, bool zeroed) {
  return zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
}

// The heap tracks each block's size itself.
void free_pages(void* pages, std::size_t, bool) { std::free(pages); }

}  // namespace facetor
