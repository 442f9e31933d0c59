#pragma once
// A pointer for tests: CursorPos gives Position and counts the calls; CursorImage gives Image.

#include "desktop/Pointer.h"

namespace snapdeck {

class FakePointer : public IPointer {
 public:
  TPoint CursorPos() override {
    ++Calls;
    return Position;
  }
  std::optional<TCursorImage> CursorImage() override { return Image; }

  TPoint Position;
  int Calls = 0;
  std::optional<TCursorImage> Image;
};

}  // namespace snapdeck
