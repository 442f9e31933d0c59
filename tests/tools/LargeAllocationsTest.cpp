// The allocator of snapdeck-convert (tools/LargeAllocations.cpp) is this program's operator new:
// small blocks come from malloc, blocks of 1 MB and more are mapped on their own at a 2 MB
// boundary, every form of new and delete pairs up, and a size that cannot be had is refused.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

TEST(LargeAllocations, BlocksOfEverySizeHoldTheirBytesAndLargeOnesSitAtTwoMegabytes) {
  for (const std::size_t size :
       {std::size_t(1), std::size_t(63), std::size_t(4096), kMB - 1, kMB, 3 * kMB + 17, 40 * kMB}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<unsigned char*>(::operator new(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    // The header before a mapped block fills the start of its 2 MB page.
    if (size >= kMB) {
      EXPECT_EQ((reinterpret_cast<std::uintptr_t>(block) - 64) % (2 * kMB), 0u);
    }
    std::memset(block, 0xA5, size);
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_EQ(block[size - 1], 0xA5);
    ::operator delete(block);
  }
  // Arrays, the no-throw forms and the containers on top.
  delete[] new char[5 * kMB];
  ::operator delete[](::operator new[](100, std::nothrow), std::nothrow);
  std::vector<std::uint32_t> pixels(4 * kMB, 7u);
  EXPECT_EQ(pixels.back(), 7u);
  auto shared = std::make_shared<std::vector<char>>(2 * kMB);
  EXPECT_EQ(shared->size(), 2 * kMB);
}

TEST(LargeAllocations, ASizeThatCannotBeHadIsRefused) {
  for (const std::size_t size :
       {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() - 64,
        std::size_t(1) << 62}) {
    SCOPED_TRACE(size);
    void* volatile block = nullptr;
    EXPECT_THROW(block = ::operator new(size), std::bad_alloc);
    ::operator delete(block);
    EXPECT_EQ(::operator new(size, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](size, std::nothrow), nullptr);
  }
}

}  // namespace
