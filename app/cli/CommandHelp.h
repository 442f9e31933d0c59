#pragma once
// The help of `snapdeck`: its commands, options, exit statuses and examples in one table,
// from which both `snapdeck --help` and the manual page snapdeck(1) are written.

#include <cstdint>
#include <string>

#include "platform/HelpPage.h"

namespace snapdeck {

// Whom the help speaks to: a program running on X11 or on Wayland says what its words mean
// there; the manual speaks of both.
enum THelpAudience : std::uint8_t {
  haX11,
  haWayland,
  haManual,
};

const THelpPage& CommandLinePage();
THelpTerms CommandLineTerms(THelpAudience Audience);

// The text of --help.
std::string CommandLineHelp(THelpAudience Audience);

}  // namespace snapdeck
