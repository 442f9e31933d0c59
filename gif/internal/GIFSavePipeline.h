#pragma once
// The save of a capture as a GIF file in one pass over its pixels: the octree palette, the
// mapping of the rows to the palette and the LZW compression of the mapped rows, with the
// mapping on worker threads while the rows mapped before are compressed. The file is byte for
// byte the one that a TGIFImage with the save command's settings (pmOctreeSystem,
// dkPlainNearest, dcDictionary) writes after importing the capture, whatever the thread count:
// the mapping's cached lookup, whose answers depend on the order in which colours are met,
// first finds, for every cell of the lookup, the colour that the one-thread walk would meet
// first in it, and the LZW stream stays on one thread.
//
// TBandedIndexRows is the part that other writers of frames can use: it makes a frame's
// indices band by band on a worker team and hands them to the frame's writer as they are done.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gif/GIFTypes.h"

namespace snapdeck {

class TBitmap;
class TStream;
class TWorkerTeam;

// Fills Rows rows of indices from row FirstRow on at Out (Width bytes a row, rows without
// gaps). AboveOut is row FirstRow - 1's indices where they are already made, else null. Called
// on worker threads for different bands at once.
using TFillIndexRows = std::function<void(std::uint32_t FirstRow, std::uint32_t Rows,
                                          std::uint8_t* Out, const std::uint8_t* AboveOut)>;

class TBandedIndexRows {
 public:
  // A team without workers makes each band when the writer asks for it, into one of two
  // buffers of a band each, so that the frame's indices never exist as a whole; with workers,
  // the bands are made into one buffer of the frame, in order, as soon as a worker is free, and
  // a band that no worker has taken yet when the writer needs it is made by the writer.
  TBandedIndexRows(TWorkerTeam& Team, std::uint32_t Width, std::uint32_t Height,
                   TFillIndexRows Fill);
  TBandedIndexRows(const TBandedIndexRows&) = delete;
  TBandedIndexRows& operator=(const TBandedIndexRows&) = delete;
  // Waits for bands still being made.
  ~TBandedIndexRows();

  // For TGIFSubImage::IndexSource: each call gives the next band once it is made, an empty span
  // after the last. A failure of a band is raised here.
  const std::function<std::span<const std::uint8_t>()>& Source() const { return Next; }

  std::uint32_t BandRows() const { return RowsPerBand; }

 private:
  std::span<const std::uint8_t> NextBand();
  // Whether this thread got Band to make; MakeBand makes it and says so to the writer.
  bool Claim(std::uint32_t Band);
  void MakeBand(std::uint32_t Band);

  struct TState;
  TWorkerTeam& Team;
  std::uint32_t Width;
  std::uint32_t Height;
  std::uint32_t RowsPerBand;
  std::uint32_t BandCount;
  std::uint32_t Given = 0;  // bands handed to the writer
  TFillIndexRows Fill;
  std::unique_ptr<TState> State;
  std::function<std::span<const std::uint8_t>()> Next;
};

// Whether WriteCaptureGIF serves a save of Source with these settings: a bitmap that the import
// reduces (neither empty, nor of 1, 4 or 8 bits per pixel, nor transparent, nor wider or higher
// than a GIF frame can be), reduced with pmOctreeSystem and dkPlainNearest, written with
// dcDictionary.
bool PipelineServes(const TBitmap& Source, TPaletteMethod Method, TDitherKind Mapping,
                    TDataCoding Coding);

// Writes the GIF file of Source (see above) to Stream, or to FileName through the safe file
// writing, on Threads threads (the caller's included; at least 1). Source is switched to 24 bits
// per pixel, as the import switches it.
void WriteCaptureGIF(TBitmap& Source, TStream& Stream, unsigned Threads);
void WriteCaptureGIFFile(TBitmap& Source, const std::string& FileName, unsigned Threads);

}  // namespace snapdeck
