#pragma once
// The BMP writer of the save command: the picture saves its graphic, which for a capture is
// the bitmap's BMP output at the capture's own bits per pixel (16 bits as 5-5-5 words).

#include <string>

#include "platform/Picture.h"

namespace snapdeck {

// Nothing at all when the picture holds no graphic; an empty bitmap gives a file of zero
// bytes. Writes through the safe file writing: on failure ("Cannot create file %s", "Stream
// write error") no new file is left and an existing one keeps its content.
void SaveBMP(TPicture& Picture, const std::string& FileName);

}  // namespace snapdeck
