// The GIF branch of the save command: the capture becomes a GIF file (reduced to 256 colours by
// the octree framed by the static colours) through the platform's safe file writing, so a failed
// save leaves no file and keeps an existing one.

#include "save/GIFBranch.h"

#include "gif/GIF.h"

namespace snapdeck {

void SaveGIF(TGraphic* Graphic, const std::string& FileName) {
  TGIFOptions options;
  options.PaletteMethod = pmOctreeSystem;
  options.DataCoding = dcDictionary;
  WriteGIFFile(Graphic, FileName, options);
}

}  // namespace snapdeck
