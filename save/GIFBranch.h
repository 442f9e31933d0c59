#pragma once
// The GIF branch of the save command: the capture as a GIF file.

#include <string>

#include "platform/Graphic.h"

namespace snapdeck {

// Writes Graphic, the picture's current graphic as it is (nullptr before the first capture;
// the picture is not asked for a bitmap), to FileName as a GIF file.
void SaveGIF(TGraphic* Graphic, const std::string& FileName);

}  // namespace snapdeck
