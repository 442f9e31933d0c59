#pragma once
// The GIF encoder for its users: a picture becomes a GIF file of one frame, its colours reduced
// to at most 256 by the chosen palette method and mapped to that palette by the chosen ditherer.
// Everything else of the encoder (the model of a file, colour reduction, LZW) is private to it.
//
//   TBitmap& capture = ...;  // any pixel format; 32, 24 and 16 bits are reduced
//   TGIFOptions options;
//   options.PaletteMethod = pmOctreeSystem;
//   options.DitherKind = dkPlainNearest;
//   WriteGIFFile(&capture, "shot.gif", options);  // or WriteGIF(&capture, stream, options)
//
// Errors are exceptions carrying fixed texts (gif/GIFTexts.h): GIFException for what GIF cannot
// hold, among them kSUnsupportedGIFVersion for no picture (nothing is written) and
// kSImageTooLarge for a side over 65535 pixels; EOutOfMemory when the pixels do not fit in
// memory; EConvertError for a graphic that a bitmap cannot copy; the platform's stream and file
// errors (EWriteError, EFCreateError) for the writing.
// WriteGIFFile leaves no file behind on failure and keeps an existing one.

#include <string>

#include "gif/GIFTexts.h"
#include "gif/GIFTypes.h"
#include "platform/Graphic.h"
#include "platform/Stream.h"

namespace snapdeck {

// How the picture's colours become the file's table and indices (gif/GIFTypes.h lists them).
struct TGIFOptions {
  TPaletteMethod PaletteMethod = pmWebCube;
  TDitherKind DitherKind = dkPlainNearest;
  TDataCoding DataCoding = dcDictionary;
  // Threads of the save, the calling one included; 0: as many as WorkerThreads(kMaxGIFThreads)
  // gives (the processors of the affinity mask, or SNAPDECK_THREADS). The bytes of the file do
  // not depend on it.
  unsigned Threads = 0;
};

// The most threads a save uses by default.
inline constexpr unsigned kMaxGIFThreads = 8;

// Writes Graphic (a bitmap, or another graphic a bitmap can copy) as a GIF file of one frame with
// a local colour table to Stream, from its current position. A bitmap of more than 8 bits per
// pixel is switched in place to 24 bits per pixel by the reduction. nullptr raises
// kSUnsupportedGIFVersion before any byte is written.
void WriteGIF(TGraphic* Graphic, TStream& Stream, const TGIFOptions& Options);

// The same into FileName, through the platform's safe file writing.
void WriteGIFFile(TGraphic* Graphic, const std::string& FileName, const TGIFOptions& Options);

}  // namespace snapdeck
