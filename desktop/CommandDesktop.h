#pragma once
// A desktop opened for one capture from the command line, by a process that has no toolkit:
// the screen, and what a command may ask for besides (the foreground window, the pointer's
// picture). Each back end opens its own; the command line asks what it offers, never which
// one it is.

#include <string_view>

#include "desktop/Pointer.h"
#include "desktop/ScreenGrabber.h"
#include "desktop/WindowQuery.h"

namespace snapdeck {

class ICommandDesktop {
 public:
  virtual ~ICommandDesktop() = default;

  // The screen. Its device is installed for every bitmap made while the desktop is open.
  virtual IScreenGrabber& Screen() = 0;

  // The foreground window; nullptr where this desktop cannot tell without the toolkit.
  virtual IWindowQuery* Windows() = 0;

  // Makes the pointer show in the captures: the pointer whose picture the capture draws in, or
  // nullptr where the desktop draws the pointer into the copies itself (or cannot show it).
  virtual IPointer* ShowPointer() = 0;

  // Tells a launcher that started the command with StartupId (DESKTOP_STARTUP_ID) that it is
  // done, so that its busy feedback ends; a toolkit says so when its first window maps, and a
  // capture maps none. Nothing where the desktop has no such feedback.
  virtual void EndLaunchFeedback(std::string_view StartupId) { (void)StartupId; }
};

}  // namespace snapdeck
