// The one-pass GIF save of a capture. With workers, the save runs in these steps:
// 0. With two workers or more, one converts a 32-bit capture to 24 bits in place, row by row, and
//    marks the blocks of pixels that differ from the block above; the steps below read each
//    band of rows once it is converted and marked.
// 1. The octree palette is built on the calling thread while the workers find, for each band of
//    rows, the first colour met in each cell of the cached lookup, in the mapping's walk order
//    (rows alternate direction; a block of pixels equal to the block above brings no colour
//    that the walk has not met before, and is passed over).
// 2. Each cell that the palette does not seed takes the entry nearest to the first colour of
//    the first band that met it: the entry the one-thread walk would have stored there.
// 3. Every cell met is now known, so the rows map in any order: the workers map bands of rows
//    while the calling thread compresses the bands already mapped, in order.
// Without workers the rows are mapped band by band by the cached lookup itself, as the import
// maps them, each band when the compression needs it.

#include "GIFSavePipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "BlockCells.h"
#include "ColorLookup.h"
#include "ColorQuantizer.h"
#include "ColorReduction.h"
#include "DIB.h"
#include "GIFImage.h"
#include "PixelRows.h"
#include "WorkerTeam.h"
#include "platform/Bitmap.h"
#include "platform/Palette.h"

namespace snapdeck {

// Bands --------------------------------------------------------------------------------------

namespace {

// Pixels in a band: small enough that the compression can start soon and that two bands stay
// in the second-level cache, large enough that handing out bands costs nothing.
constexpr std::uint64_t kBandPixels = std::uint64_t{64} * 1024;

// A band is taken by the first thread that claims it: a worker, or the writer when it needs
// the band before any worker has come to it (the workers may be slow to wake, or busy with
// the machine's other work), so that the writer never waits for a band nobody makes.
enum : std::uint8_t { bandPending = 0, bandClaimed = 1, bandMade = 2, bandFailed = 3 };

}  // namespace

struct TBandedIndexRows::TState {
  // The whole frame, or two bands without workers; not zeroed, since every byte is written by
  // its band before the writer reads it.
  std::unique_ptr<std::uint8_t[]> Indices;
  std::unique_ptr<std::atomic<std::uint8_t>[]> Made;
  bool Started = false;
};

TBandedIndexRows::TBandedIndexRows(TWorkerTeam& Team_, std::uint32_t Width_, std::uint32_t Height_,
                                   TFillIndexRows Fill_)
    : Team(Team_),
      Width(Width_),
      Height(Height_),
      Fill(std::move(Fill_)),
      State(std::make_unique<TState>()) {
  const std::uint64_t bandRows = std::max<std::uint64_t>(1, kBandPixels / std::max(Width, 1u));
  RowsPerBand = static_cast<std::uint32_t>(std::min<std::uint64_t>(bandRows, std::max(Height, 1u)));
  BandCount = Width == 0 ? 0 : (Height + RowsPerBand - 1) / RowsPerBand;
  Next = [this] { return NextBand(); };
  if (BandCount == 0) return;
  const std::size_t bandBytes = std::size_t{RowsPerBand} * Width;
  if (Team.Workers() == 0) {
    State->Indices = std::make_unique_for_overwrite<std::uint8_t[]>(2 * bandBytes);
    return;
  }
  State->Indices = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{Width} * Height);
  State->Made = std::make_unique<std::atomic<std::uint8_t>[]>(BandCount);
  for (std::uint32_t band = 0; band < BandCount; ++band) State->Made[band] = bandPending;
  State->Started = true;
  Team.Start(BandCount, [this](std::size_t band) {
    if (Claim(static_cast<std::uint32_t>(band))) MakeBand(static_cast<std::uint32_t>(band));
  });
}

bool TBandedIndexRows::Claim(std::uint32_t Band) {
  std::uint8_t pending = bandPending;
  return State->Made[Band].compare_exchange_strong(pending, bandClaimed, std::memory_order_acquire);
}

void TBandedIndexRows::MakeBand(std::uint32_t Band) {
  const std::uint32_t first = Band * RowsPerBand;
  const std::uint32_t rows = std::min(RowsPerBand, Height - first);
  std::atomic<std::uint8_t>& made = State->Made[Band];
  try {
    Fill(first, rows, State->Indices.get() + std::size_t{first} * Width, nullptr);
  } catch (...) {
    made.store(bandFailed, std::memory_order_release);
    made.notify_all();
    throw;
  }
  made.store(bandMade, std::memory_order_release);
  made.notify_all();
}

TBandedIndexRows::~TBandedIndexRows() {
  if (!State->Started) return;
  try {
    Team.Wait();
  } catch (...) {
    // The failure was raised to the writer already, or the writer failed first.
  }
}

std::span<const std::uint8_t> TBandedIndexRows::NextBand() {
  if (Given >= BandCount) return {};
  const std::uint32_t band = Given++;
  const std::uint32_t first = band * RowsPerBand;
  const std::uint32_t rows = std::min(RowsPerBand, Height - first);
  const std::size_t bytes = std::size_t{rows} * Width;
  if (!State->Started) {
    const std::size_t bandBytes = std::size_t{RowsPerBand} * Width;
    std::uint8_t* out = State->Indices.get() + (band % 2) * bandBytes;
    const std::uint8_t* above = band == 0 ? nullptr
                                          : State->Indices.get() + ((band + 1) % 2) * bandBytes +
                                                std::size_t{RowsPerBand - 1} * Width;
    Fill(first, rows, out, above);
    return {out, bytes};
  }
  std::atomic<std::uint8_t>& made = State->Made[band];
  if (Claim(band)) MakeBand(band);
  for (std::uint8_t state = made.load(std::memory_order_acquire); state == bandClaimed;
       state = made.load(std::memory_order_acquire))
    made.wait(bandClaimed, std::memory_order_acquire);
  if (made.load(std::memory_order_acquire) == bandFailed) {
    State->Started = false;
    Team.Wait();  // raises the band's failure
  }
  return {State->Indices.get() + std::size_t{first} * Width, bytes};
}

// The save -----------------------------------------------------------------------------------

namespace {

using pixelrows::Block;
using pixelrows::LoadPixel;
using pixelrows::PixelsEqual;

constexpr int kCells = TFastColorLookup::CellCount;
constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;

int CellOfPixel(const std::uint8_t* P) {
  return TFastColorLookup::CellOf(P[2], P[1], P[0]);
}

// The first colour met in each cell of the lookup within one band of rows.
struct TCellFirsts {
  std::vector<std::uint32_t> Color = std::vector<std::uint32_t>(kCells, kNoColor);
  std::vector<std::uint64_t> Seen = std::vector<std::uint64_t>(kCells / 64, 0);

  bool Has(int Cell) const {
    return ((Seen[static_cast<std::size_t>(Cell) >> 6] >> (Cell & 63)) & 1u) != 0;
  }
  void Note(int Cell, const std::uint8_t* P) {
    std::uint64_t& word = Seen[static_cast<std::size_t>(Cell) >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (Cell & 63);
    if ((word & bit) != 0) return;
    word |= bit;
    Color[static_cast<std::size_t>(Cell)] = LoadPixel(P);
  }
};

// The capture's 24-bit rows, one stride apart.
class TCaptureRows {
 public:
  TCaptureRows(const std::uint8_t* First, std::size_t Stride_, int Width_, int Height_)
      : Width(Width_), Base(First), Stride(Stride_), Rows(static_cast<std::uint32_t>(Height_)) {}
  const std::uint8_t* Row(std::uint32_t Y) const { return Base + std::size_t{Y} * Stride; }
  std::uint32_t Height() const { return Rows; }
  std::size_t RowStride() const { return Stride; }
  int Width;

 private:
  const std::uint8_t* Base;
  std::size_t Stride;
  std::uint32_t Rows;
};

// The rows of Source once it is 24-bit: converted by Packer along the way when PackAlong, else
// converted here.
TCaptureRows StartRows(TBitmap& Source, const TBitmap24Packer& Packer, bool PackAlong) {
  if (PackAlong) return {Packer.Row(0), Packer.Stride(), Source.Width(), Packer.Height()};
  const TDIBReader reader(Source, 24);
  return {reader.ConstRowBits(0), Source.RowStride(), reader.Width(), reader.Height()};
}

// The order of the mapping's walk: row 0 left to right, row 1 right to left, and so on; within
// a row, blocks of Block pixels in that direction, and the pixels of a block too. Visit gets
// each block that is not equal to the block above, with its first pixel and its length.
// Marks, where given, are the row's marks of MarkDifferentBlocks, which then stand for the
// comparison with the block above.
template <class BlockFn>
void WalkBlocks(const std::uint8_t* S, const std::uint8_t* AboveS, int Width, bool Forward,
                const std::uint64_t* Marks, BlockFn&& Visit) {
  const int blocks = (Width + Block - 1) / Block;
  for (int k = 0; k < blocks; ++k) {
    const int b = Forward ? k : blocks - 1 - k;
    const int first = b * Block;
    const int len = std::min(Block, Width - first);
    const std::uint8_t* s = S + 3 * std::ptrdiff_t{first};
    if (Marks != nullptr) {
      if (((Marks[b / 64] >> (b % 64)) & 1u) == 0) continue;
    } else if (AboveS != nullptr && PixelsEqual(s, AboveS + 3 * std::ptrdiff_t{first}, len)) {
      continue;
    }
    Visit(first, len, s);
  }
}

// The marks of MarkDifferentBlocks for rows 1 on, PerRow words a row; none where Words is null.
struct TBlockMarks {
  const std::uint64_t* Words = nullptr;
  std::size_t PerRow = 0;
  const std::uint64_t* Row(std::uint32_t Y) const {
    return Words == nullptr || Y == 0 ? nullptr : Words + std::size_t{Y - 1} * PerRow;
  }
};

// Sets bit b % 64 of Marks[b / 64] for each block b of a row that differs from the block above.
void MarkDifferentBlocks(const std::uint8_t* S, const std::uint8_t* AboveS, int Width,
                         std::uint64_t* Marks) {
  const int blocks = (Width + Block - 1) / Block;
  for (int b = 0; b < blocks; ++b) {
    const int first = b * Block;
    const std::ptrdiff_t at = 3 * std::ptrdiff_t{first};
    if (!PixelsEqual(S + at, AboveS + at, std::min(Block, Width - first)))
      Marks[b / 64] |= std::uint64_t{1} << (b % 64);
  }
}

void FindFirstColors(const TCaptureRows& Rows, std::uint32_t FirstRow, std::uint32_t EndRow,
                     const TBlockMarks& Marks, TCellFirsts& Firsts) {
  const TBlockCellsFn blockCells = ChooseBlockCells();
  alignas(16) std::uint16_t cells[Block];
  for (std::uint32_t y = FirstRow; y < EndRow; ++y) {
    const bool forward = y % 2 == 0;
    WalkBlocks(Rows.Row(y), y > 0 ? Rows.Row(y - 1) : nullptr, Rows.Width, forward, Marks.Row(y),
               [&](int, int len, const std::uint8_t* s) {
                 if (len == Block) {
                   blockCells(s, cells);
                   if (forward) {
                     for (std::ptrdiff_t i = 0; i < Block; ++i) Firsts.Note(cells[i], s + 3 * i);
                   } else {
                     for (std::ptrdiff_t i = Block - 1; i >= 0; --i)
                       Firsts.Note(cells[i], s + 3 * i);
                   }
                   return;
                 }
                 if (forward) {
                   for (std::ptrdiff_t i = 0; i < len; ++i)
                     Firsts.Note(CellOfPixel(s + 3 * i), s + 3 * i);
                 } else {
                   for (std::ptrdiff_t i = len - 1; i >= 0; --i)
                     Firsts.Note(CellOfPixel(s + 3 * i), s + 3 * i);
                 }
               });
  }
}

// Maps a row through a table in which every cell the row meets is known, in any order; blocks
// equal to the block above take the indices above when those are given.
void MapKnownRow(const std::uint8_t* S, std::uint8_t* D, int Width, const std::uint8_t* Table,
                 const std::uint8_t* AboveS, const std::uint8_t* AboveD) {
  const TBlockCellsFn blockCells = ChooseBlockCells();
  alignas(16) std::uint16_t cells[Block];
  for (int first = 0; first < Width; first += Block) {
    const int len = std::min(Block, Width - first);
    const std::uint8_t* s = S + 3 * std::ptrdiff_t{first};
    std::uint8_t* d = D + first;
    if (AboveD != nullptr && PixelsEqual(s, AboveS + 3 * std::ptrdiff_t{first}, len)) {
      std::memcpy(d, AboveD + first, static_cast<std::size_t>(len));
    } else if (len == Block) {
      blockCells(s, cells);
      for (std::ptrdiff_t i = 0; i < Block; ++i) d[i] = Table[cells[i]];
    } else {
      for (std::ptrdiff_t i = 0; i < len; ++i) d[i] = Table[CellOfPixel(s + 3 * i)];
    }
  }
}

// The 256 entries of the frame's table: the palette's, then black.
TPalette PaddedPalette(const TPalette& Palette) {
  std::vector<TPaletteEntry> entries(256);
  for (int i = 0; i < std::min(Palette.Count(), 256); ++i) {
    const TPaletteEntry& e = Palette[i];
    entries[static_cast<std::size_t>(i)] = {e.peRed, e.peGreen, e.peBlue, 0};
  }
  return TPalette(std::move(entries));
}

std::vector<TRGBColor> ColorsOf(const TPalette& Palette) {
  std::vector<TRGBColor> colors;
  colors.reserve(static_cast<std::size_t>(Palette.Count()));
  for (const TPaletteEntry& e : Palette.Entries()) colors.push_back({e.peRed, e.peGreen, e.peBlue});
  return colors;
}

// Everything of one save up to the writing: the palette, the lookup and the source of the
// frame's indices.
class TCaptureSave {
 public:
  TCaptureSave(TBitmap& Source, unsigned Threads)
      : Team(std::max(Threads, 1u) - 1),
        Packer(Source),
        PackAlong(Team.Workers() >= 2 && Packer.InPlace()),
        Rows(StartRows(Source, Packer, PackAlong)) {
    const std::uint32_t height = Rows.Height();
    const auto width = static_cast<std::uint32_t>(Rows.Width);
    // With two workers or more, one of them converts the 32-bit capture to 24 bits in bands of
    // rows, in place, while the feed and the first colours read the rows converted so far. A
    // single worker is better used for the first colours alone: converting first, it would
    // start them only after the conversion (p6 on two threads 26.5 ms against 30.2).
    std::atomic<int> packed{0};
    auto rowsReady = [&packed](int Needed) {
      int ready = packed.load(std::memory_order_acquire);
      while (ready < Needed) {
        packed.wait(ready, std::memory_order_acquire);
        ready = packed.load(std::memory_order_acquire);
      }
      return ready;
    };
    // Beside each row it converts, the worker marks the blocks that differ from the block above,
    // while both rows are in its cache: the feed then looks at no other block, and the first
    // colours compare no blocks themselves.
    const std::size_t blocksPerRow = (std::size_t{width} + Block - 1) / Block;
    const std::size_t markWords = (blocksPerRow + 63) / 64;
    std::vector<std::uint64_t> differs;
    if (PackAlong) differs.assign(std::size_t{height - 1} * markWords, 0);
    auto pack = [&] {
      const int rows = static_cast<int>(height);
      const int bandRows = static_cast<int>(std::max<std::uint64_t>(1, kBandPixels / width));
      for (int done = 0; done < rows;) {
        const int end = std::min(rows, done + bandRows);
        for (; done < end; ++done) {
          Packer.PackTo(done + 1);
          if (done > 0) {
            const auto y = static_cast<std::uint32_t>(done);
            MarkDifferentBlocks(Rows.Row(y), Rows.Row(y - 1), Rows.Width,
                                differs.data() + std::size_t{y - 1} * markWords);
          }
        }
        packed.store(done, std::memory_order_release);
        packed.notify_all();
      }
    };
    const TBlockMarks marks{differs.empty() ? nullptr : differs.data(), markWords};
    // The bands of the first colours: one for each worker, so that they all end together.
    const std::uint32_t chunks = std::min(Team.Workers(), height);
    std::vector<TCellFirsts> firsts(chunks);
    auto chunkStart = [&](std::uint32_t c) {
      return static_cast<std::uint32_t>(std::uint64_t{height} * c / chunks);
    };
    auto findFirsts = [&](std::uint32_t chunk) {
      const std::uint32_t end = chunkStart(chunk + 1);
      for (std::uint32_t row = chunkStart(chunk); row < end;) {
        const std::uint32_t next =
            PackAlong
                ? std::min(end, static_cast<std::uint32_t>(rowsReady(static_cast<int>(row) + 1)))
                : end;
        FindFirstColors(Rows, row, next, marks, firsts[chunk]);
        row = next;
      }
    };
    auto feed = [&](TColorQuantizer& Quantizer) {
      const auto stride = static_cast<std::ptrdiff_t>(Rows.RowStride());
      if (PackAlong) {
        Quantizer.FeedPixels(Rows.Row(0), Rows.Width, static_cast<int>(height), stride, rowsReady,
                             differs.data());
      } else {
        Quantizer.FeedPixels(Rows.Row(0), Rows.Width, static_cast<int>(height), stride);
      }
    };
    auto buildPalette = [&] {
      Palette = FramedOctreePalette(256, TColorQuantizer::MaxDepth, true, feed);
    };
    if (chunks == 0) {
      buildPalette();
    } else {
      // The feed on this thread, the first colours on the workers. A feed in bands on the team
      // (each band listing its new colours, this thread inserting the lists in order, then the
      // bands counting their pixels against the tree) does about twice the work; with four
      // threads on a loaded machine it took longer than the whole feed on one thread, on
      // screens and photographs alike (p4 75 ms against 43 for the save, p6 46 against 40).
      const std::uint32_t first = PackAlong ? 1 : 0;
      Team.Start(first + chunks, [&](std::size_t Piece) {
        if (Piece < first) {
          pack();
        } else {
          findFirsts(static_cast<std::uint32_t>(Piece - first));
        }
      });
      try {
        buildPalette();
      } catch (...) {
        Team.Wait();
        // The capture is left 24-bit, as without the failure.
        if (PackAlong) Packer.Finish();
        throw;
      }
      Team.Wait();
      if (PackAlong) Packer.Finish();
    }
    Lookup = std::make_unique<TFastColorLookup>(ColorsOf(Palette));

    TFillIndexRows fill;
    if (chunks == 0) {
      fill = [this, width](std::uint32_t First, std::uint32_t Count, std::uint8_t* Out,
                           const std::uint8_t* AboveOut) {
        const std::uint8_t* aboveD = AboveOut;
        for (std::uint32_t y = First; y < First + Count; ++y) {
          std::uint8_t* d = Out + std::size_t{y - First} * width;
          Lookup->MapRow(Rows.Row(y), d, Rows.Width, y % 2 == 0 ? 1 : -1,
                         aboveD != nullptr ? Rows.Row(y - 1) : nullptr, aboveD);
          aboveD = d;
        }
      };
    } else {
      ResolveCells(firsts);
      fill = [this, width](std::uint32_t First, std::uint32_t Count, std::uint8_t* Out,
                           const std::uint8_t* AboveOut) {
        const std::uint8_t* aboveD = AboveOut;
        for (std::uint32_t y = First; y < First + Count; ++y) {
          std::uint8_t* d = Out + std::size_t{y - First} * width;
          MapKnownRow(Rows.Row(y), d, Rows.Width, Known.data(),
                      aboveD != nullptr ? Rows.Row(y - 1) : nullptr, aboveD);
          aboveD = d;
        }
      };
    }
    Indices = std::make_unique<TBandedIndexRows>(Team, width, height, std::move(fill));
  }

  TWorkerTeam Team;
  TBitmap24Packer Packer;
  bool PackAlong;
  TCaptureRows Rows;
  TPalette Palette;
  std::unique_ptr<TFastColorLookup> Lookup;
  std::array<std::uint8_t, kCells> Known{};
  std::unique_ptr<TBandedIndexRows> Indices;

 private:
  // Each cell the palette leaves empty takes the entry nearest to the first colour met in it.
  void ResolveCells(const std::vector<TCellFirsts>& Firsts) {
    std::vector<std::pair<int, std::uint32_t>> open;
    for (int cell = 0; cell < kCells; ++cell) {
      if (Lookup->Cell(cell) != TFastColorLookup::EmptyCell) continue;
      for (const TCellFirsts& firsts : Firsts) {
        if (firsts.Has(cell)) {
          open.emplace_back(cell, firsts.Color[static_cast<std::size_t>(cell)]);
          break;
        }
      }
    }
    constexpr std::size_t kPiece = 512;
    Team.Run((open.size() + kPiece - 1) / kPiece, [&](std::size_t piece) {
      const std::size_t end = std::min(open.size(), (piece + 1) * kPiece);
      for (std::size_t i = piece * kPiece; i < end; ++i) {
        const std::uint32_t c = open[i].second;
        Lookup->SetCell(open[i].first, Lookup->Nearest(static_cast<std::uint8_t>(c >> 16),
                                                       static_cast<std::uint8_t>(c >> 8),
                                                       static_cast<std::uint8_t>(c)));
      }
    });
    for (int cell = 0; cell < kCells; ++cell)
      Known[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(Lookup->Cell(cell));
  }
};

// The image the import would make, with the frame's indices to come from Save.
std::unique_ptr<TGIFImage> ImageFor(TCaptureSave& Save) {
  auto image = std::make_unique<TGIFImage>();
  image->PaletteMethod = pmOctreeSystem;
  image->DitherKind = dkPlainNearest;
  image->DataCoding = dcDictionary;
  auto frame = std::make_unique<TGIFSubImage>(image.get());
  const auto width = static_cast<std::uint16_t>(Save.Rows.Width);
  const auto height = static_cast<std::uint16_t>(Save.Rows.Height());
  // Width first, then height, as the import places them.
  frame->PlaceFrame(0, 0, width, 0, false);
  frame->PlaceFrame(0, 0, width, height, false);
  frame->LocalMap.FillFromPalette(PaddedPalette(Save.Palette));
  frame->IndexSource = &Save.Indices->Source();
  image->AppendFrame(std::move(frame));
  return image;
}

}  // namespace

bool PipelineServes(const TBitmap& Source, TPaletteMethod Method, TDitherKind Mapping,
                    TDataCoding Coding) {
  if (Method != pmOctreeSystem || Mapping != dkPlainNearest || Coding == dcRunLength) return false;
  if (Source.Empty() || Source.Transparent()) return false;
  const TPixelFormat format = Source.PixelFormat();
  if (format == pf1bit || format == pf4bit || format == pf8bit) return false;
  return Source.Width() > 0 && Source.Height() > 0 &&
         static_cast<std::uint32_t>(Source.Width()) <= kGIFMaxDimension &&
         static_cast<std::uint32_t>(Source.Height()) <= kGIFMaxDimension;
}

void WriteCaptureGIF(TBitmap& Source, TStream& Stream, unsigned Threads) {
  TCaptureSave save(Source, Threads);
  ImageFor(save)->WriteGIFStream(Stream);
}

void WriteCaptureGIFFile(TBitmap& Source, const std::string& FileName, unsigned Threads) {
  TCaptureSave save(Source, Threads);
  ImageFor(save)->WriteGIFFile(FileName);
}

}  // namespace snapdeck
