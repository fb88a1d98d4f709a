// Large arrays straight from the system's pages. A mesh of a million triangles holds tens of
// megabytes that it reaches at random; where the system offers huge pages, such an array
// faults in hundreds of times less often and its random reads stay within the processor's
// address caches. One implementation per platform (pages_posix.cpp, pages_portable.cpp),
// chosen by CMake.
#pragma once

#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace facetor {

// --- Pages -----------------------------------------------------------------------------------

// The size of a huge page, where a system has them.
constexpr std::size_t huge_page_size = std::size_t{1} << 21;

// The bytes of one block of a growing store (vertex_store.hpp): a huge page; 64 KiB with the
// plain allocator, whose blocks cost their size at once (the sanitizers mark all of a block),
// so that a small mesh stays cheap to fuzz.
#ifdef FACETOR_PLAIN_PAGES
constexpr std::size_t block_bytes = std::size_t{1} << 16;
#else
constexpr std::size_t block_bytes = huge_page_size;
#endif

// `bytes` of memory, aligned for any type; nullptr when there is not enough. With `huge`, in
// huge pages where the system has them: for memory reached at random or filled whole, as a
// huge page counts in full once touched. With `at_once`, all of it mapped in now, where the
// system can: for memory soon touched all over, which then takes one call where each page
// would take a fault (dear on this machine, a virtual one). Zeroed unless `zeroed` is false:
// the system's pages always are, the plain allocator's then are not, which spares a large
// block that is filled as it is used the cost of clearing it whole.
void* allocate_pages(std::size_t bytes, bool huge, bool at_once = false, bool zeroed = true);
// Gives back what allocate_pages(bytes, huge) gave.
void free_pages(void* pages, std::size_t bytes, bool huge);

// Starts loading the memory at `address` into the caches, where the compiler can say so.
inline void load_early(const void* address) {
#if defined(__GNUC__) && !defined(FACETOR_PORTABLE)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// --- An array of pages -----------------------------------------------------------------------

// A fixed number of values of a plain type, zeroed unless asked not to be, in pages as
// allocate_pages() gives them; throws std::bad_alloc as a vector would.
template <class T>
class page_array {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  page_array() = default;
  explicit page_array(std::size_t size, bool huge = true, bool at_once = false, bool zeroed = true)
      : size_(size), huge_(huge) {
    if (size == 0) return;
    if (size > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    values_ = static_cast<T*>(allocate_pages(size * sizeof(T), huge, at_once, zeroed));
    if (!values_) throw std::bad_alloc();
  }
  ~page_array() {
    if (values_) free_pages(values_, size_ * sizeof(T), huge_);
  }
  page_array(page_array&& other) noexcept
      : values_(std::exchange(other.values_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        huge_(other.huge_) {}
  page_array& operator=(page_array&& other) noexcept {
    std::swap(values_, other.values_);
    std::swap(size_, other.size_);
    std::swap(huge_, other.huge_);
    return *this;
  }

  std::size_t size() const { return size_; }
  T* data() { return values_; }
  const T* data() const { return values_; }
  T& operator[](std::size_t i) { return values_[i]; }
  const T& operator[](std::size_t i) const { return values_[i]; }
  std::span<T> span() { return {values_, size_}; }
  std::span<const T> span() const { return {values_, size_}; }

 private:
  T* values_ = nullptr;
  std::size_t size_ = 0;
  bool huge_ = true;
};

}  // namespace facetor
