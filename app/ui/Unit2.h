#pragma once
// TForm2, the region selection overlay: a borderless window over the whole primary screen
// showing the frozen picture at its top-left corner and clBtnFace elsewhere. Its mouse
// handlers forward to RegionSelection; Escape and a close request end the selection.

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/capture/RegionSelection.h"
#include "desktop/Backend.h"
#include "desktop/Pointer.h"

namespace snapdeck {

class TImage;
class IScreenGrabber;

// Where the overlay's finished selection goes: the main window's capture in the program, the
// command line's capture in `snapdeck select`.
class ISelectionTarget {
 public:
  virtual ~ISelectionTarget() = default;
  // Grabs the released rectangle (the layout's units) while the overlay still shows the frozen
  // picture: from the screen, or from Frozen (the frozen picture as a screen) where the overlay
  // gives one.
  virtual void GrabSelection(const TRect& Rect, IScreenGrabber* Frozen) = 0;
  // The selection has ended, with a grab or without (Escape, a close request).
  virtual void SelectionEnded() = 0;
};

class TForm2 : public QWidget {
 public:
  // The overlay hands the finished selection to `target` (the main window in the program),
  // which must outlive it. `desktop` says whether the overlay may place itself and whether a
  // selection comes from the live screen or from the frozen picture.
  explicit TForm2(ISelectionTarget& target, const TBackendCapabilities& desktop = {});
  ~TForm2() override;

  void FormShow();
  // X and Y in the image; `cursor` where the pointer was on the screen.
  void Image1MouseDown(std::int32_t X, std::int32_t Y, TPoint cursor);
  void Image1MouseMove(std::int32_t X, std::int32_t Y);
  void Image1MouseUp(std::int32_t X, std::int32_t Y, TPoint cursor);
  void DrawRect();

  // The pointer of the desktop, where programs may read its position (nullptr: none). Where Qt
  // scales the screen it gives mouse positions rounded to its own, coarser units; the press and
  // the release then take the pointer's exact position from Pointer, where it still lies within
  // one of those units of the event's.
  void SetPointer(IPointer* Pointer) { pointer_ = Pointer; }

  // Keeps the visible picture as the clean copy in Image2.
  void KeepCleanCopy();
  // The rectangle of the layout that Image1's picture holds (grabbed there); its density is
  // the picture's width over the rectangle's. The rectangle and the selection are drawn, and
  // the selection taken, in the layout's units at that density.
  void SetFrozenArea(const TRect& Area);
  // Shows the overlay over the whole of Screen (the layout's units), above every other window.
  void ShowOverScreen(const TRect& Screen);

  // The picture of the selection drawn on the clean copy, whose density is Scale pixels a unit
  // of the drawing (each of its pixels a block of the clean copy's): exposed for tests.
  static QImage DrawSelectionOn(const QImage& clean, const TSelectionDrawing& drawing,
                                double Scale = 1.0);

  TImage* Image1 = nullptr;  // the frozen picture as shown, with the selection drawn on it
  TImage* Image2 = nullptr;  // hidden: the clean copy of the frozen picture

  RegionSelection& Selection() { return *selection_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Host;

  ISelectionTarget& target_;
  TBackendCapabilities desktop_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<RegionSelection> selection_;
  // The picture's pixels a unit of the layout.
  double Density() const;
  // Gives Image1 the mapping of the picture's density and of the layout onto the window.
  void UpdateScales();

  // The event's position in the layout, or the exact one of the press (Press) or release
  // where one lies within a unit of it: as the window system reported it, else the pointer's.
  TPoint ExactPosition(TPoint FromEvent, bool Press) const;

  // Takes the keyboard for the overlay, again and again while another client holds it.
  void TakeKeyboard();

  IPointer* pointer_ = nullptr;
  bool grabKeyboardOnPaint_ = false;
  TRect screen_;
  TRect frozen_;
};

}  // namespace snapdeck
