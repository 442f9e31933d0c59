#pragma once
// The mouse pointer's position on the screen (GetCursorPos). XcbPointer (app/x11) is the X11
// implementation and FakePointer (app/backend/fakes) the test double.

#include "app/backend/BackendTypes.h"

namespace snapdeck {

class IPointer {
 public:
  virtual ~IPointer() = default;

  // The position in root-window pixels; (0, 0) when the server cannot tell.
  virtual TPoint CursorPos() = 0;
};

}  // namespace snapdeck
