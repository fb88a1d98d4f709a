#include <cstdlib>

#include "part/pages.hpp"

namespace facetor {

void* allocate_pages(std::size_t bytes, bool, bool) { return std::calloc(bytes, 1); }

void free_pages(void* pages, std::size_t, bool) { std::free(pages); }

}  // namespace facetor
