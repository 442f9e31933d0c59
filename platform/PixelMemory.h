#pragma once
// Memory for a bitmap's pixels that is made outside the bitmap, such as a segment shared with
// a display server that writes a screen grab straight into it (see TBitmap::SetPixelMemory).

#include <cstddef>
#include <cstdint>

namespace snapdeck {

class TPixelMemory {
 public:
  virtual ~TPixelMemory() = default;
  // The first byte and the number of bytes; both stay the same for the object's life.
  virtual std::uint8_t* Data() = 0;
  virtual std::size_t Size() const = 0;
};

}  // namespace snapdeck
