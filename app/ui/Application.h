#pragma once
// The application object and the one default exception handler. Every handler of the program
// runs inside RunGuarded, which catches at the handler's own entry so that nothing unwinds
// through Qt's frames, and shows the exception in an error box; the program then goes on.
// notify() is the last net for anything that still reaches the event loop.

#include <QApplication>

namespace snapdeck {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the exception in flight; call it from a catch block.
  static void HandleException();
};

// Runs `handler`, and hands an exception it throws to the default handler.
template <typename F>
void RunGuarded(F&& handler) {
  try {
    handler();
  } catch (...) {
    TApplication::HandleException();
  }
}

}  // namespace snapdeck
