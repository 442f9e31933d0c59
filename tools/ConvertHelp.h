#pragma once
// The help of `snapdeck-convert` as one table, from which both its --help and its manual page
// are written.

#include "platform/HelpPage.h"

namespace snapdeck {

const THelpPage& ConvertPage();

}  // namespace snapdeck
