#pragma once
// The application object. Every exception that leaves an event handler stops here, in
// notify(), and is shown in an error box; the program then goes on. Code that runs outside
// Qt's event delivery (the X event filter) reports through HandleException itself.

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
