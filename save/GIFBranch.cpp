// The GIF branch of the save command: a GIF image made for this one save imports the capture
// (reduced to 256 colours by the octree framed by the static colours) and writes it through the
// platform's safe file writing, so a failed save leaves no file and keeps an existing one.

#include "save/GIFBranch.h"

#include "gif/GIFImage.h"

namespace snapdeck {

void SaveGIF(TGraphic* Graphic, const std::string& FileName) {
  TGIFImage image;
  image.PaletteMethod = pmOctreeSystem;
  image.DataCoding = dcDictionary;
  // No graphic leaves the image without frames, which the writer refuses before any file exists.
  image.ImportFrom(Graphic);
  image.WriteGIFFile(FileName);
}

}  // namespace snapdeck
