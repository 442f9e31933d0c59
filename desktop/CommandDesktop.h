#pragma once
// A desktop opened for one capture from the command line, by a process that has no toolkit:
// the screen, and what a command may ask for besides (the foreground window, the pointer's
// picture). Each back end opens its own; the command line asks what it offers, never which
// one it is.

#include <string_view>

#include "desktop/Backend.h"

namespace snapdeck {

class ICommandDesktop {
 public:
  virtual ~ICommandDesktop() = default;

  // The screen, the pointer and what the desktop can do; the foreground window comes from
  // Windows() alone, and no hot key is offered. The screen's device is installed for every
  // bitmap made while the desktop is open.
  virtual TBackend Backend() = 0;

  // The foreground window, made when first asked for. Where Backend().Can.ForegroundWindow is
  // false it finds none and says why (NoForegroundReason).
  virtual IWindowQuery* Windows() = 0;

  // Tells a launcher that started the command with StartupId (DESKTOP_STARTUP_ID) that it is
  // done, so that its busy feedback ends; a toolkit says so when its first window maps, and a
  // capture maps none. Nothing where the desktop has no such feedback.
  virtual void EndLaunchFeedback(std::string_view StartupId) { (void)StartupId; }
};

}  // namespace snapdeck
