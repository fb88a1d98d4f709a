// Arrays of pages: zeroed, as large as asked, and handed over whole when moved.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "part/pages.hpp"

using namespace facetor;

namespace {

TEST(PageArray, ZeroedAndWritableFromFirstToLastValue) {
  // Below a huge page, exactly one, and one and a bit, which ends inside a page.
  for (std::size_t size :
       {std::size_t{1}, std::size_t{1000}, huge_page_size / 8, huge_page_size / 8 * 3 / 2 + 3}) {
    for (auto [huge, at_once] :
         {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
      page_array<std::uint64_t> values(size, huge, at_once);
      ASSERT_EQ(values.size(), size);
      std::size_t nonzero = 0;
      for (std::uint64_t value : values.span()) nonzero += value != 0;
      EXPECT_EQ(nonzero, 0u) << size;
      for (std::size_t i = 0; i < size; ++i) values[i] = i * 7 + 1;
      EXPECT_EQ(values[0], 1u);
      EXPECT_EQ(values[size - 1], (size - 1) * 7 + 1) << size;
    }
  }
}

TEST(PageArray, MovingHandsOverTheValues) {
  page_array<std::uint32_t> first(huge_page_size);
  first[12345] = 42;
  page_array<std::uint32_t> second(std::move(first));
  EXPECT_EQ(first.size(), 0u);
  EXPECT_EQ(second[12345], 42u);
  page_array<std::uint32_t> third(10, false);
  third = std::move(second);
  EXPECT_EQ(third.size(), huge_page_size);
  EXPECT_EQ(third[12345], 42u);
}

TEST(PageArray, SizeBeyondAddressesIsRefused) {
  EXPECT_THROW(page_array<std::uint64_t>(std::numeric_limits<std::size_t>::max() / 4),
               std::bad_alloc);
}

}  // namespace
