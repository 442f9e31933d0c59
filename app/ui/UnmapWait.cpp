// The wait for the main window's unmap before a capture timer starts counting, so that the
// grab at its end cannot see the window.

#include "app/ui/UnmapWait.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "desktop/ScreenShot.h"
#include "platform/Bitmap.h"

namespace snapdeck {

namespace {

// If the window system's report that the hidden window is gone does not come, the timer starts
// anyway after this long.
constexpr int UnmapWaitLimitMs = 1000;
// Under a compositor the window's place is read this often until three readings in a row are
// the same (a fade moves on every few milliseconds), for at most this long.
constexpr int SettleIntervalMs = 40;
constexpr int SettleLimitMs = 2000;

}  // namespace

UnmapWait::UnmapWait(QWidget& window, IScreenGrabber* screen)
    : QObject(&window), window_(window), screen_(screen) {
  fallback_ = new QTimer(this);
  fallback_->setSingleShot(true);
  fallback_->setInterval(UnmapWaitLimitMs);
  connect(fallback_, &QTimer::timeout, this, [this] { Unmapped(); });
  settle_ = new QTimer(this);
  settle_->setInterval(SettleIntervalMs);
  connect(settle_, &QTimer::timeout, this, [this] { CheckScreenAtRest(); });
}

void UnmapWait::StartWhenUnmapped(QTimer* timer) {
  pending_ = timer;
  area_ = window_.frameGeometry();
  QWindow* window = window_.windowHandle();
  if (window == nullptr || !window->isExposed()) {
    Unmapped();
    return;
  }
  window->installEventFilter(this);
  fallback_->start();
}

bool UnmapWait::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_.windowHandle() && event->type() == QEvent::Expose && pending_ != nullptr) {
    // The window system reports the unmapped window as no longer exposed.
    auto* window = static_cast<QWindow*>(watched);
    const bool result = QObject::eventFilter(watched, event);
    if (!window->isExposed()) Unmapped();
    return result;
  }
  return QObject::eventFilter(watched, event);
}

void UnmapWait::Unmapped() {
  fallback_->stop();
  if (QWindow* window = window_.windowHandle()) window->removeEventFilter(this);
  if (pending_ == nullptr) return;
  // Make sure everything asked of the window system so far has reached it before counting.
  QGuiApplication::sync();
  if (screen_ == nullptr || area_.isEmpty() || !screen_->Composited()) {
    StartPendingTimer();
    return;
  }
  lastPixels_.clear();
  sameReadings_ = 0;
  settling_.start();
  settle_->start();
}

void UnmapWait::CheckScreenAtRest() {
  TBitmap grab;
  ScreenShot(*screen_, area_.x(), area_.y(), area_.width(), area_.height(), grab);
  std::vector<std::uint8_t> pixels;
  for (int row = 0; row < grab.Height(); ++row) {
    const auto line = grab.ConstScanLine(row);
    pixels.insert(pixels.end(), line.begin(), line.end());
  }
  sameReadings_ = !lastPixels_.empty() && pixels == lastPixels_ ? sameReadings_ + 1 : 0;
  lastPixels_ = std::move(pixels);
  if (sameReadings_ >= 2 || settling_.elapsed() >= SettleLimitMs) {
    settle_->stop();
    lastPixels_.clear();
    StartPendingTimer();
  }
}

void UnmapWait::StartPendingTimer() {
  if (pending_ == nullptr) return;
  QTimer* timer = pending_;
  pending_ = nullptr;
  timer->start();
}

}  // namespace snapdeck
