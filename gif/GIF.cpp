// The encoder's front over its model: an image made for one write imports the picture as its
// one frame and writes itself.

#include "gif/GIF.h"

#include "GIFImage.h"

namespace snapdeck {
namespace {

void Configure(TGIFImage& Image, const TGIFOptions& Options) {
  Image.PaletteMethod = Options.PaletteMethod;
  Image.DitherKind = Options.DitherKind;
  Image.DataCoding = Options.DataCoding;
}

}  // namespace

void WriteGIF(TGraphic* Graphic, TStream& Stream, const TGIFOptions& Options) {
  TGIFImage image;
  Configure(image, Options);
  image.ImportFrom(Graphic);
  image.WriteGIFStream(Stream);
}

void WriteGIFFile(TGraphic* Graphic, const std::string& FileName, const TGIFOptions& Options) {
  TGIFImage image;
  Configure(image, Options);
  // No graphic leaves the image without frames, which the writer refuses before any file exists.
  image.ImportFrom(Graphic);
  image.WriteGIFFile(FileName);
}

}  // namespace snapdeck
