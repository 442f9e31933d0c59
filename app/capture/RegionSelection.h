#pragma once
// The mouse logic of the region selection overlay, as plain C++: a press stores the start, a
// move while the button is held redraws the dotted rectangle and its label, and a release
// captures the rectangle between the cursor's screen positions at press and release. Those
// positions are the ones the button events carry, not a later query of the pointer, which may
// have moved on by the time the event is handled. Escape or a close request ends the
// selection without a capture.

#include <cstdint>

#include "app/capture/OverlayGeometry.h"

namespace snapdeck {

// What the selection does to the overlay, the main window and the screen.
class ISelectionHost {
 public:
  virtual ~ISelectionHost() = default;

  // Puts the clean frozen picture back into the visible image and repaints it at once.
  virtual void RestoreCleanPicture() = 0;
  // Restores the clean picture, draws the rectangle and its label on it and repaints.
  virtual void DrawSelection(const TSelectionDrawing& drawing) = 0;
  virtual void GrabIntoMainImage(const TRect& rect) = 0;
  virtual void ShowMainWindow() = 0;
  virtual void HideOverlay() = 0;
};

class RegionSelection {
 public:
  explicit RegionSelection(ISelectionHost& host) : host_(host) {}

  // X and Y are positions in the overlay's image; `cursor` is the pointer's position on the
  // screen, in screen pixels, when the button went down or up.
  void Image1MouseDown(std::int32_t x, std::int32_t y, TPoint cursor);
  void Image1MouseMove(std::int32_t x, std::int32_t y);
  void Image1MouseUp(TPoint cursor);
  void DrawRect();
  // Escape or a close request: no capture, the main window comes back.
  void Cancel();

  // The selection state, all zero or false at start.
  std::int32_t StartX = 0;
  std::int32_t StartY = 0;
  std::int32_t EndX = 0;
  std::int32_t EndY = 0;
  bool Selecting = false;
  TPoint PressPoint;
  TPoint ReleasePoint;

 private:
  void EndSelection();

  ISelectionHost& host_;
};

}  // namespace snapdeck
