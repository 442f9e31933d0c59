// Painting a picture at one image pixel per device pixel, or at the scale the overlay sets.

#include "app/ui/ImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/ui/BitmapView.h"
#include "platform/Bitmap.h"

namespace snapdeck {

TImage::TImage(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
}

void TImage::PictureChanged() {
  const auto* bitmap = dynamic_cast<const TBitmap*>(picture_.Graphic());
  SetShownImage(bitmap != nullptr ? BitmapToQImage(*bitmap) : QImage());
}

void TImage::AssignPicture(const TImage& source) {
  picture_.ImportFrom(&source.picture_);
  SetShownImage(source.shown_);
}

void TImage::SetShownImage(QImage image) {
  shown_ = std::move(image);
  if (autoSize_ && shown_.width() > 0 && shown_.height() > 0) {
    const qreal ratio = devicePixelRatioF();
    resize(static_cast<int>(std::ceil(shown_.width() / ratio)),
           static_cast<int>(std::ceil(shown_.height() / ratio)));
  }
  update();
}

void TImage::Refresh() {
  repaint();
}

void TImage::paintEvent(QPaintEvent*) {
  if (shown_.isNull()) return;
  QPainter painter(this);
  // By default the target rectangle is the image's size in device pixels, so its pixels map
  // onto device pixels one to one: no scaling, no smoothing.
  const qreal ratio = pixelsPerPoint_ > 0 ? pixelsPerPoint_ : devicePixelRatioF();
  painter.drawImage(QRectF(0, 0, shown_.width() / ratio, shown_.height() / ratio), shown_);
}

void TImage::SetScales(qreal PixelsPerPoint, qreal UnitsPerPoint, QPoint Origin) {
  pixelsPerPoint_ = PixelsPerPoint;
  unitsPerPoint_ = UnitsPerPoint;
  origin_ = Origin;
  update();
}

QPoint TImage::ImagePixel(const QMouseEvent* event) const {
  const qreal ratio = unitsPerPoint_ > 0 ? unitsPerPoint_ : devicePixelRatioF();
  const QPointF p = event->position() * ratio;
  return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

QPoint TImage::ScreenPixel(const QMouseEvent* event) const {
  if (unitsPerPoint_ > 0) return origin_ + ImagePixel(event);
  const qreal ratio = devicePixelRatioF();
  const QPointF p = event->globalPosition() * ratio;
  return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

void TImage::Deliver(const MouseHandler& handler, const QMouseEvent* event) const {
  if (!handler) return;
  const QPoint image = ImagePixel(event);
  handler(image.x(), image.y(), ScreenPixel(event));
}

void TImage::mousePressEvent(QMouseEvent* event) {
  Deliver(OnMouseDown, event);
}
void TImage::mouseMoveEvent(QMouseEvent* event) {
  Deliver(OnMouseMove, event);
}
void TImage::mouseReleaseEvent(QMouseEvent* event) {
  Deliver(OnMouseUp, event);
}

}  // namespace snapdeck
