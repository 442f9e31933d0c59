#pragma once
// Starts a timer once a window that was just hidden is really off the screen: when the window
// system reports it no longer exposed, or after a time limit if that report never comes. Where
// a compositing manager draws the screen, the window may still be fading out then: the wait
// goes on until the part of the screen it covered has stopped changing (again with a limit).

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <cstdint>
#include <vector>

class QTimer;
class QWidget;

namespace snapdeck {

class IScreenGrabber;

class UnmapWait : public QObject {
 public:
  // Waits for `window`, which must outlive this object; `screen` (may be null: no compositor
  // is looked for) is where the window's place is watched.
  explicit UnmapWait(QWidget& window, IScreenGrabber* screen = nullptr);

  // Starts `timer` once the window is unmapped, or at once when it is not shown now. A second
  // call before that replaces the timer waited for.
  void StartWhenUnmapped(QTimer* timer);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Unmapped();
  void CheckScreenAtRest();
  void StartPendingTimer();

  QWidget& window_;
  IScreenGrabber* screen_;
  QTimer* fallback_ = nullptr;
  QTimer* settle_ = nullptr;
  QTimer* pending_ = nullptr;
  QRect area_;  // where the window was, frame included
  QElapsedTimer settling_;
  std::vector<std::uint8_t> lastPixels_;
  int sameReadings_ = 0;
};

}  // namespace snapdeck
