#pragma once
// The desktop the program runs on, opened on the back end that BackendChoice picked: the X11
// session (xcb on Qt's own connection) or the Wayland session. Chooses Qt's platform before
// the application object exists, opens the back end after, and hands the windows a TBackend.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/BackendChoice.h"
#include "app/capture/ClipboardHandOver.h"
#include "desktop/Backend.h"

class QGuiApplication;
class QString;

namespace snapdeck {

class X11Session;
class WaylandSession;

class DesktopSession {
 public:
  // Step one, before the Qt application is made: takes --backend out of Arguments, chooses
  // the back end, checks that its display can be opened and sets Qt's platform to match.
  // Returns the kind, or nullopt with the one line to print in Error.
  static std::optional<TBackendKind> Prepare(std::vector<std::string>& Arguments,
                                             std::string& Error);
  // For the windows (command-line captures open none), also before the application object:
  // what it must be given after the program's name. On an X11 screen whose root visual Qt's
  // widgets cannot paint on, that is a TrueColor visual of another depth ("-visual ID");
  // nullopt, with the one line to print in Error, where the screen offers none.
  static std::optional<std::vector<std::string>> WindowOptions(TBackendKind Kind,
                                                               std::string& Error);

  // The clipboard's holder on a desktop where a program without a window holds the selection
  // itself, without Qt (Wayland's data control): takes the selection with Formats, writes '1'
  // on Ready once it is held (or 'n' where the compositor offers no such protocol) and serves it
  // until another program takes it; gives the exit status. Nullopt, having done nothing, where
  // Qt's clipboard does it (X11, where the holder owns the selection through its own window).
  static std::optional<int> HoldSelectionWithoutToolkit(
      TBackendKind Kind, const std::vector<TClipboardFormat>& Formats, int Ready);

  // Why the display went away, when Message is Qt's note that its connection to the display
  // server broke (Qt then ends the program itself); nullptr for any other message.
  static const char* ConnectionLostReason(const QString& Message);

  // Step two, with the application running: opens the back end. Throws Exception (with the
  // text to print) when it cannot be had.
  DesktopSession(TBackendKind Kind, QGuiApplication& App);
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  TBackendKind Kind() const { return kind_; }
  const TBackend& Backend() const { return backend_; }

  // Calls OnHotKey with the identifier on each press of a registered hot key.
  void SetHotKeyHandler(std::function<void(int)> OnHotKey);

 private:
  class EventFilter;

  TBackendKind kind_;
  QGuiApplication& app_;
  std::unique_ptr<X11Session> x11_;
  std::unique_ptr<WaylandSession> wayland_;
  std::unique_ptr<EventFilter> filter_;
  TBackend backend_;
};

}  // namespace snapdeck
