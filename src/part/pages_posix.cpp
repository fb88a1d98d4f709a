#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "part/pages.hpp"

namespace facetor {

namespace {

// What a huge mapping holds: whole huge pages, so that its last one can be huge too.
std::size_t huge_mapping(std::size_t bytes) {
  return (bytes + huge_page_size - 1) & ~(huge_page_size - 1);
}

// Whether `bytes` asked for in huge pages get them: when they fill most of one at least (a
// block of values that do not divide a huge page exactly), as a huge page counts in full.
bool takes_huge_pages(std::size_t bytes, bool huge) {
  return huge && bytes * 16 >= huge_page_size * 15;
}

}  // namespace

void* allocate_pages(std::size_t bytes, bool huge, bool at_once, bool) {
  if (!takes_huge_pages(bytes, huge)) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
    if (at_once) flags |= MAP_POPULATE;
#endif
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
  }
  // A huge page needs an address that is a multiple of its size: map one more, keep an
  // aligned stretch, give back the rest.
  const std::size_t kept = huge_mapping(bytes), mapped = kept + huge_page_size;
  if (kept < bytes) return nullptr;
  void* pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(pages);
  std::uintptr_t aligned = (start + huge_page_size - 1) & ~(huge_page_size - 1);
  if (aligned > start) munmap(pages, aligned - start);
  if (start + mapped > aligned + kept)
    munmap(reinterpret_cast<void*>(aligned + kept), start + mapped - (aligned + kept));
#ifdef MADV_HUGEPAGE
  // Only advice: where huge pages are off or none is free, small ones serve.
  madvise(reinterpret_cast<void*>(aligned), kept, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  // Only as far as asked: a last huge page part of which is used counts in full anyway.
  if (at_once) madvise(reinterpret_cast<void*>(aligned), bytes, MADV_POPULATE_WRITE);
#else
  (void)at_once;
#endif
  return reinterpret_cast<void*>(aligned);
}

void free_pages(void* pages, std::size_t bytes, bool huge) {
  munmap(pages, takes_huge_pages(bytes, huge) ? huge_mapping(bytes) : bytes);
}

}  // namespace facetor
