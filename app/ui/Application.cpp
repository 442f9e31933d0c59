// The default exception handler of the program.

#include "app/ui/Application.h"

#include <exception>

#include "app/ui/MessageBoxes.h"

namespace snapdeck {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException();
    return false;
  }
}

void TApplication::HandleException() {
  try {
    throw;
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what());
  } catch (...) {
    ShowErrorMessage("Unknown error");
  }
}

}  // namespace snapdeck
