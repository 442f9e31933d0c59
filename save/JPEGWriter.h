#pragma once
// The JPEG writer of the save command: compresses the picture's bitmap with the fixed
// settings and writes the whole stream in one write through the safe file writing.

#include <string>

#include "platform/Bitmap.h"
#include "platform/Picture.h"
#include "save/JPEGCompress.h"

namespace snapdeck {

// Compresses Bitmap's pixels, in any pixel format, into a JPEG stream in memory. The bitmap
// is not changed: a format other than 24-bit blue, green, red or 32-bit blue, green, red,
// unused is compressed from a private copy converted to 24 bits. An empty bitmap gives no
// bytes.
TJPEGData CompressBitmapJPEG(const TBitmap& Bitmap);

// Writes the picture's bitmap to FileName as a JPEG file. A picture holding no bitmap is
// first given a new, empty one, which writes a file of zero bytes. The file is created before
// the compression: "Cannot create file %s" comes first. On any failure ("JPEG error #%d",
// "Stream write error") no new file is left and an existing one keeps its content.
void SaveJPG(TPicture& Picture, const std::string& FileName);

}  // namespace snapdeck
