// The encoder's front over its model: an image made for one write imports the picture as its
// one frame and writes itself.

#include "gif/GIF.h"

#include "GIFImage.h"
#include "GIFSavePipeline.h"
#include "platform/Bitmap.h"
#include "platform/WorkerThreads.h"

namespace snapdeck {
namespace {

void Configure(TGIFImage& Image, const TGIFOptions& Options) {
  Image.PaletteMethod = Options.PaletteMethod;
  Image.DitherKind = Options.DitherKind;
  Image.DataCoding = Options.DataCoding;
}

// The capture that the one-pass save writes, or null where the model writes the file.
TBitmap* PipelinedCapture(TGraphic* Graphic, const TGIFOptions& Options) {
  auto* bitmap = dynamic_cast<TBitmap*>(Graphic);
  if (bitmap == nullptr ||
      !PipelineServes(*bitmap, Options.PaletteMethod, Options.DitherKind, Options.DataCoding))
    return nullptr;
  return bitmap;
}

unsigned ThreadsOf(const TGIFOptions& Options) {
  return Options.Threads > 0 ? Options.Threads : WorkerThreads(kMaxGIFThreads);
}

}  // namespace

void WriteGIF(TGraphic* Graphic, TStream& Stream, const TGIFOptions& Options) {
  if (TBitmap* capture = PipelinedCapture(Graphic, Options)) {
    WriteCaptureGIF(*capture, Stream, ThreadsOf(Options));
    return;
  }
  TGIFImage image;
  Configure(image, Options);
  image.ImportFrom(Graphic);
  image.WriteGIFStream(Stream);
}

void WriteGIFFile(TGraphic* Graphic, const std::string& FileName, const TGIFOptions& Options) {
  if (TBitmap* capture = PipelinedCapture(Graphic, Options)) {
    WriteCaptureGIFFile(*capture, FileName, ThreadsOf(Options));
    return;
  }
  TGIFImage image;
  Configure(image, Options);
  // No graphic leaves the image without frames, which the writer refuses before any file exists.
  image.ImportFrom(Graphic);
  image.WriteGIFFile(FileName);
}

}  // namespace snapdeck
