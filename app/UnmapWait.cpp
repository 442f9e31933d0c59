// The wait for the main window's unmap before a capture timer starts counting, so that the
// grab at its end cannot see the window.

#include "app/UnmapWait.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace snapdeck {

namespace {

// If the X server's unmap notification for the hidden window does not come, the timer starts
// anyway after this long.
constexpr int UnmapWaitLimitMs = 1000;

}  // namespace

UnmapWait::UnmapWait(QWidget& window) : QObject(&window), window_(window) {
  fallback_ = new QTimer(this);
  fallback_->setSingleShot(true);
  fallback_->setInterval(UnmapWaitLimitMs);
  connect(fallback_, &QTimer::timeout, this, [this] { StartPendingTimer(); });
}

void UnmapWait::StartWhenUnmapped(QTimer* timer) {
  pending_ = timer;
  QWindow* window = window_.windowHandle();
  if (window == nullptr || !window->isExposed()) {
    StartPendingTimer();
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
    if (!window->isExposed()) StartPendingTimer();
    return result;
  }
  return QObject::eventFilter(watched, event);
}

void UnmapWait::StartPendingTimer() {
  fallback_->stop();
  if (QWindow* window = window_.windowHandle()) window->removeEventFilter(this);
  if (pending_ == nullptr) return;
  QTimer* timer = pending_;
  pending_ = nullptr;
  // Make sure everything asked of the X server so far has reached it before counting.
  QGuiApplication::sync();
  timer->start();
}

}  // namespace snapdeck
