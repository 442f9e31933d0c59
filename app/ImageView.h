#pragma once
// TImage: a widget that shows a picture one to one in device pixels at its top-left corner,
// whatever Qt's device pixel ratio, and hands mouse events on to handlers in image pixels.
// With AutoSize it takes the picture's size whenever that is larger than 0 by 0.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace snapdeck {

class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent);

  // The picture shown. Setting it schedules a repaint; Refresh repaints at once.
  void SetShownImage(QImage image);
  const QImage& ShownImage() const { return shown_; }
  void Refresh();

  void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }

  // Mouse handlers, with positions in image pixels.
  std::function<void(std::int32_t, std::int32_t)> OnMouseDown;
  std::function<void(std::int32_t, std::int32_t)> OnMouseMove;
  std::function<void(std::int32_t, std::int32_t)> OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPoint ImagePixel(const QMouseEvent* event) const;

  QImage shown_;
  bool autoSize_ = false;
};

}  // namespace snapdeck
