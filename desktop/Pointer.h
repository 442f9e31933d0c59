#pragma once
// The mouse pointer: its position on the screen (GetCursorPos) and its picture. A back end that
// may read them implements it (desktop/x11); FakePointer (desktop/fakes) is the test double.

#include <cstdint>
#include <optional>
#include <vector>

#include "desktop/BackendTypes.h"

namespace snapdeck {

// The pointer's picture as the window system draws it: Width x Height pixels of premultiplied
// ARGB (alpha in the high byte, then red, green, blue), row after row, whose HotSpot pixel
// lies at Position on the screen.
struct TCursorImage {
  TPoint Position;
  TPoint HotSpot;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint32_t> Pixels;
};

class IPointer {
 public:
  virtual ~IPointer() = default;

  // The position in the layout's units; (0, 0) when the window system cannot tell.
  virtual TPoint CursorPos() = 0;

  // The pointer's picture where it is now; none when the window system cannot give it (or
  // the pointer is hidden).
  virtual std::optional<TCursorImage> CursorImage() = 0;

  // Where the pointer was at the last press (Press) or release of a button that the window
  // system reported to the program, in the layout's units; none where the back end does not
  // see those reports. A press handled late (a loaded machine) happened there, wherever the
  // pointer has gone since.
  virtual std::optional<TPoint> ButtonPosition(bool Press) {
    static_cast<void>(Press);
    return std::nullopt;
  }
};

}  // namespace snapdeck
