#pragma once
// What the two windows need from the X server, gathered in one place: the hot-key registrar,
// the foreground window and its frame, the pointer, and the screen grab. Start-up fills it
// with the xcb back end; tests fill it with fakes.

#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/CaptureModes.h"
#include "app/HotKeyChoice.h"
#include "app/OverlayGeometry.h"

namespace snapdeck {

struct TBackend {
  IHotKeyRegistrar* HotKey = nullptr;
  std::function<TWindowHandle()> ForegroundWindow;
  std::function<std::optional<TRectCorners>(TWindowHandle)> WindowRect;
  std::function<TPoint()> CursorPos;
  // The screen rectangle at (x, y) of width by height, as the screen shows it now.
  std::function<QImage(std::int32_t, std::int32_t, std::int32_t, std::int32_t)> GrabScreen;
};

}  // namespace snapdeck
