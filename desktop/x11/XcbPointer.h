#pragma once
// The pointer of an X display: its position from QueryPointer on the root window, its picture
// from XFixes, and where the button events that the program's connection gets (core and XInput
// 2) happened.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "desktop/Pointer.h"

namespace snapdeck {

class XcbPointer : public IPointer {
 public:
  XcbPointer(xcb_connection_t* Connection, xcb_window_t Root);
  TPoint CursorPos() override;
  std::optional<TCursorImage> CursorImage() override;
  std::optional<TPoint> ButtonPosition(bool Press) override;

  // Takes note of the root position of a button press or release among the events the
  // connection delivers (the toolkit's, seen before it handles them); other events are left.
  void NoteEvent(const xcb_generic_event_t* Event);

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_;
  std::uint8_t xinputOpcode_ = 0;  // the XInput extension's major opcode; 0 without it
  std::optional<TPoint> press_;
  std::optional<TPoint> release_;
};

}  // namespace snapdeck
