// Each file type's writer, reached from the save command's branch.

#include "save/PictureWriters.h"

#include "save/BMPWriter.h"
#include "save/GIFBranch.h"
#include "save/JPEGWriter.h"

namespace snapdeck {

void PictureWriters::SaveJPG(const std::string& target) {
  snapdeck::SaveJPG(picture_, target);
}

void PictureWriters::SaveBMP(const std::string& target) {
  snapdeck::SaveBMP(picture_, target);
}

void PictureWriters::SaveGIF(const std::string& target) {
  snapdeck::SaveGIF(picture_.Graphic(), target);
}

}  // namespace snapdeck
