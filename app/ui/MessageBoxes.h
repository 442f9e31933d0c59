#pragma once
// The program's two kinds of message box: ShowMessage (the text and an OK button, no icon)
// and the error box of the default exception handler. Tests divert both into a sink instead
// of opening a modal box.

#include <QString>
#include <functional>
#include <string_view>

class QWidget;

namespace snapdeck {

enum TMessageKind : std::uint8_t { mkMessage, mkError };

void ShowMessage(std::string_view text);
void ShowErrorMessage(std::string_view text);

// While a sink is set, message boxes go to it and none is shown; an empty function restores
// the boxes.
void SetMessageSink(std::function<void(TMessageKind, const QString&)> sink);

}  // namespace snapdeck
