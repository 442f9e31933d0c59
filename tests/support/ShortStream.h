#pragma once
// The short-write stream of the tests: a memory stream that holds at most a given number of
// bytes, like a disk that fills up. A write past that stores what fits and returns the short
// count; everything else is the memory stream's.

#include <algorithm>
#include <cstdint>

#include "platform/Stream.h"

namespace snapdeck::test {

class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(std::int64_t Capacity) : capacity_(Capacity) {}
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    const std::int64_t room = std::max<std::int64_t>(0, capacity_ - Position());
    const std::int64_t n = std::min(Count, room);
    return n > 0 ? TMemoryStream::Write(Buffer, n) : 0;
  }

 private:
  std::int64_t capacity_;
};

}  // namespace snapdeck::test
