// The GIF branch of the save command. FIXME: the GIF encoder's writer takes over here; until
// it does, a GIF save reports that it cannot be done and writes nothing.

#include "save/GIFBranch.h"

#include "platform/Exception.h"

namespace snapdeck {

void SaveGIF(TGraphic*, const std::string&) {
  throw EInvalidGraphic("GIF files cannot be written yet");
}

}  // namespace snapdeck
