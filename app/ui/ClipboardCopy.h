#pragma once
// The capture on the clipboard: the CLIPBOARD selection offers it as a PNG file (image/png) and
// a BMP file (image/bmp). When the program ends while it owns the clipboard, Qt hands the data
// to a clipboard manager where one runs (CLIPBOARD_MANAGER, SAVE_TARGETS).

#include <vector>

#include "app/capture/ClipboardHandOver.h"
#include "platform/Picture.h"

namespace snapdeck {

// Puts exactly these formats on the clipboard (the CLIPBOARD selection), each with its bytes.
void SetClipboardFormats(const std::vector<TClipboardFormat>& Formats);

// Puts the picture's capture on the clipboard and returns true; with no capture (nothing yet,
// or an empty bitmap) leaves the clipboard alone and returns false.
bool CopyPictureToClipboard(TPicture& Picture);

}  // namespace snapdeck
