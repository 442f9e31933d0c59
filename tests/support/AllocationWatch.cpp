// The replacement of the global operator new behind TAllocationWatch. It only records the
// largest size asked for while a watch is alive and leaves the allocation to malloc.

#include "tests/support/AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> watches{0};
std::atomic<std::size_t> largest{0};

void* Allocate(std::size_t Size) {
  if (watches.load(std::memory_order_relaxed) > 0) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (Size > seen && !largest.compare_exchange_weak(seen, Size)) {
    }
  }
  if (void* p = std::malloc(Size == 0 ? 1 : Size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t Size) {
  return Allocate(Size);
}
void* operator new[](std::size_t Size) {
  return Allocate(Size);
}
void operator delete(void* P) noexcept {
  std::free(P);
}
void operator delete[](void* P) noexcept {
  std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
  std::free(P);
}
void operator delete[](void* P, std::size_t) noexcept {
  std::free(P);
}

namespace snapdeck::test {

TAllocationWatch::TAllocationWatch() {
  largest = 0;
  ++watches;
}

TAllocationWatch::~TAllocationWatch() {
  --watches;
}

std::size_t TAllocationWatch::Largest() const {
  return largest.load();
}

}  // namespace snapdeck::test
