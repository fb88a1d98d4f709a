#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "part/pages.hpp"

namespace facetor {

namespace {

// The size of a huge page on the systems that have them; smaller arrays keep small pages.
constexpr std::size_t huge_page = std::size_t{1} << 21;

}  // namespace

void* allocate_pages(std::size_t bytes) {
  if (bytes < huge_page) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
  }
  // A huge page needs an address that is a multiple of its size: map one more, keep an
  // aligned stretch, give back the rest.
  std::size_t mapped = bytes + huge_page;
  void* pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(pages);
  std::uintptr_t aligned = (start + huge_page - 1) & ~(huge_page - 1);
  if (aligned > start) munmap(pages, aligned - start);
  // The stretch ends at a page boundary, as only whole pages can be given back.
  auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::uintptr_t end = start + mapped, aligned_end = (aligned + bytes + page - 1) & ~(page - 1);
  if (end > aligned_end) munmap(reinterpret_cast<void*>(aligned_end), end - aligned_end);
#ifdef MADV_HUGEPAGE
  // Only advice: where huge pages are off or none is free, small ones serve.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void free_pages(void* pages, std::size_t bytes) { munmap(pages, bytes); }

}  // namespace facetor
