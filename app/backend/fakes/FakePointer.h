#pragma once
// A pointer for tests: CursorPos gives Position and counts the calls.

#include "app/backend/Pointer.h"

namespace snapdeck {

class FakePointer : public IPointer {
 public:
  TPoint CursorPos() override {
    ++Calls;
    return Position;
  }

  TPoint Position;
  int Calls = 0;
};

}  // namespace snapdeck
