#pragma once
// Starts a timer once a window that was just hidden is really off the screen: when the window
// system reports it no longer exposed, or after a time limit if that report never comes.

#include <QObject>

class QTimer;
class QWidget;

namespace snapdeck {

class UnmapWait : public QObject {
 public:
  // Waits for `window`, which must outlive this object.
  explicit UnmapWait(QWidget& window);

  // Starts `timer` once the window is unmapped, or at once when it is not shown now. A second
  // call before that replaces the timer waited for.
  void StartWhenUnmapped(QTimer* timer);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StartPendingTimer();

  QWidget& window_;
  QTimer* fallback_ = nullptr;
  QTimer* pending_ = nullptr;
};

}  // namespace snapdeck
