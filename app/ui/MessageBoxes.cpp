// Message boxes, modal over whichever window is active.

#include "app/ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

#include "app/capture/Texts.h"

namespace snapdeck {

namespace {

std::function<void(TMessageKind, const QString&)>& Sink() {
  static std::function<void(TMessageKind, const QString&)> sink;
  return sink;
}

void Show(TMessageKind kind, std::string_view text) {
  const auto message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (Sink()) {
    Sink()(kind, message);
    return;
  }
  QMessageBox box(kind == mkError ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromUtf8(texts::MainCaption.data(),
                                    static_cast<qsizetype>(texts::MainCaption.size())),
                  message, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

}  // namespace

void ShowMessage(std::string_view text) {
  Show(mkMessage, text);
}
void ShowErrorMessage(std::string_view text) {
  Show(mkError, text);
}

void SetMessageSink(std::function<void(TMessageKind, const QString&)> sink) {
  Sink() = std::move(sink);
}

}  // namespace snapdeck
