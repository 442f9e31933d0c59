#pragma once
// TImage: a widget that owns a picture (the platform's TPicture) and shows it one to one in
// device pixels at its top-left corner, whatever Qt's device pixel ratio, and hands mouse
// events on to handlers in image pixels. With AutoSize it takes the picture's size whenever
// that is larger than 0 by 0. What it shows can also be set directly, for drawings over the
// picture that do not belong in it.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/Picture.h"

namespace snapdeck {

class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent);

  // The picture. After changing its graphic, call PictureChanged to show it.
  TPicture& Picture() { return picture_; }
  const TPicture& Picture() const { return picture_; }
  void PictureChanged();
  // Gives this image a copy of the other's picture (sharing the pixels until either changes).
  void AssignPicture(const TImage& source);

  // What is shown. Setting it schedules a repaint; Refresh repaints at once.
  void SetShownImage(QImage image);
  const QImage& ShownImage() const { return shown_; }
  void Refresh();

  void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }

  // The selection overlay's mapping, for a picture whose density is not the widget's: the
  // shown image has PixelsPerPoint pixels a point of this widget (Qt's device-independent
  // pixel), and the mouse handlers get positions in units of 1 / UnitsPerPoint point, with
  // the screen position as Origin plus that (the widget covering the screen from Origin on).
  // 0 for both, the default, is the device pixel ratio with the screen from the event's global
  // position: one image pixel a device pixel, as the main window's view shows a capture.
  void SetScales(qreal PixelsPerPoint, qreal UnitsPerPoint, QPoint Origin);

  // Mouse handlers, with the position in image pixels and the pointer's position on the
  // screen in screen pixels, both as the event carries them.
  using MouseHandler = std::function<void(std::int32_t X, std::int32_t Y, QPoint Screen)>;
  MouseHandler OnMouseDown;
  MouseHandler OnMouseMove;
  MouseHandler OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPoint ImagePixel(const QMouseEvent* event) const;
  QPoint ScreenPixel(const QMouseEvent* event) const;
  void Deliver(const MouseHandler& handler, const QMouseEvent* event) const;

  TPicture picture_;
  QImage shown_;
  bool autoSize_ = false;
  qreal pixelsPerPoint_ = 0;
  qreal unitsPerPoint_ = 0;
  QPoint origin_;
};

}  // namespace snapdeck
