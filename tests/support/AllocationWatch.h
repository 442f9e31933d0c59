#pragma once
// Watches the sizes of the allocations made through operator new while a watch is alive, so
// a test can show that a reader allocated nothing on the word of a header it had not checked.
// Link AllocationWatch.cpp into a test executable to use it: it replaces the global operator
// new of that executable.

#include <cstddef>

namespace snapdeck::test {

class TAllocationWatch {
 public:
  TAllocationWatch();
  ~TAllocationWatch();
  TAllocationWatch(const TAllocationWatch&) = delete;
  TAllocationWatch& operator=(const TAllocationWatch&) = delete;

  // The largest single allocation since the watch started.
  std::size_t Largest() const;
};

}  // namespace snapdeck::test
