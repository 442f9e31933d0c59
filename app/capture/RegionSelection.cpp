// Press, drag and release on the overlay.

#include "app/capture/RegionSelection.h"

namespace snapdeck {

void RegionSelection::Image1MouseDown(std::int32_t x, std::int32_t y, TPoint cursor) {
  StartX = x;
  StartY = y;
  PressPoint = cursor;
  Selecting = true;
}

void RegionSelection::Image1MouseMove(std::int32_t x, std::int32_t y) {
  if (!Selecting) return;
  EndX = x;
  EndY = y;
  DrawRect();
}

void RegionSelection::DrawRect() {
  host_.DrawSelection(PlanSelectionDrawing(StartX, StartY, EndX, EndY));
}

void RegionSelection::EndSelection() {
  host_.ShowMainWindow();
  host_.HideOverlay();
  Selecting = false;
}

void RegionSelection::Image1MouseUp(TPoint cursor) {
  // A release ends the selection on every path, also when the grab throws.
  struct EndOnExit {
    RegionSelection& self;
    ~EndOnExit() { self.EndSelection(); }
  } end{*this};
  ReleasePoint = cursor;
  host_.RestoreCleanPicture();
  host_.GrabIntoMainImage(SelectionGrabRect(PressPoint, ReleasePoint));
}

void RegionSelection::Cancel() {
  host_.RestoreCleanPicture();
  EndSelection();
}

}  // namespace snapdeck
