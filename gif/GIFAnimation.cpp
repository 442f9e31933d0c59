// The animation writer. Each new frame is compared with the one before; the changed rectangle
// gets indices (the transparent index where a pixel kept its colour) in the global table while
// its new colours fit there, else in an exact table of its own, else in a reduced palette of
// its own. The frame is then compressed and written at once; its delay is set in its place once
// the next changed frame (or the end) tells it.

#include "gif/GIFAnimation.h"

#include <algorithm>
#include <array>
#include <vector>

#include "GIFAnimationBlocks.h"
#include "GIFAnimationColors.h"
#include "GIFEncoder.h"
#include "GIFFrameDiff.h"
#include "GIFImage.h"
#include "gif/GIFTexts.h"
#include "gif/GIFTypes.h"
#include "platform/Stream.h"

namespace snapdeck {

namespace {

// Appends what is written to a vector: a frame's bytes, compressed before they are written.
class TByteAppender final : public TStream {
 public:
  explicit TByteAppender(std::vector<std::uint8_t>& Target) : target_(Target) {}
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    const auto* in = static_cast<const std::uint8_t*>(Buffer);
    target_.insert(target_.end(), in, in + Count);
    return Count;
  }

 private:
  std::vector<std::uint8_t>& target_;
};

// Milliseconds as hundredths of a second, rounded to the nearest.
std::int64_t TicksOf(std::int64_t Ms) {
  const std::int64_t shifted = Ms + 5;
  return shifted >= 0 ? shifted / 10 : -((-shifted + 9) / 10);
}

}  // namespace

struct TGIFAnimationWriter::TState {
  TStream* Stream = nullptr;
  int Width = 0;
  int Height = 0;
  std::int64_t Start = 0;  // stream position of the header
  // The colours of the frame before, as the decoder's canvas has them where they are exact.
  std::vector<std::uint32_t> Before;
  TGIFGlobalColors Global;
  TGIFFrameColors Local;
  std::vector<std::uint8_t> Indices;
  std::vector<std::uint8_t> Changed;  // blue, green, red of the changed pixels, for a reduction
  TGIFReducedFrame Reduced;
  // The bytes of the frame being added, from its graphic control extension to the end of its
  // image data.
  std::vector<std::uint8_t> Frame;
  // The last frame written, whose delay is not known yet: its place in the stream and the tick
  // it is shown from.
  std::int64_t PendingAt = 0;
  std::int64_t PendingTick = 0;
  bool HasFrame = false;
  bool Closed = false;
  TGIFAnimationStats Stats;

  void Add(const std::uint8_t* Pixels, std::ptrdiff_t Stride, std::int64_t Tick);
  void Finish(std::int64_t EndTick);

 private:
  // Fills Indices for Rect from the global table; false (and the table as before) when its
  // new colours do not fit there.
  bool MapGlobal(const std::uint8_t* Pixels, std::ptrdiff_t Stride, const TGIFFrameRect& Rect);
  // Fills Indices for Rect from an exact table of the frame's colours; false when there are
  // more than it holds.
  bool MapExact(const std::uint8_t* Pixels, std::ptrdiff_t Stride, const TGIFFrameRect& Rect);
  // Fills Indices for Rect from a reduced palette and gives the palette's triplets.
  std::vector<std::uint8_t> MapReduced(const std::uint8_t* Pixels, std::ptrdiff_t Stride,
                                       const TGIFFrameRect& Rect);
  // The frame's bytes into Frame.
  void Compress(const TGIFFrameRect& Rect, std::uint8_t Transparent,
                std::span<const std::uint8_t> LocalTable, int TableBits);
  // Sets the delay of the last frame written to Delay ticks, and writes frames of one
  // transparent pixel for what a graphic control extension cannot hold.
  void EndPending(std::int64_t Delay);
  void Put(std::span<const std::uint8_t> Bytes);

  // Sets Indices for Rect: Transparent where the colour stayed (in every frame but the first),
  // Index(colour) for the others. Index gives -1 to stop; the walk then returns false.
  template <class Fn>
  bool Walk(const std::uint8_t* Pixels, std::ptrdiff_t Stride, const TGIFFrameRect& Rect,
            std::uint8_t Transparent, Fn&& Index);
};

template <class Fn>
bool TGIFAnimationWriter::TState::Walk(const std::uint8_t* Pixels, std::ptrdiff_t Stride,
                                       const TGIFFrameRect& Rect, std::uint8_t Transparent,
                                       Fn&& Index) {
  Indices.resize(static_cast<std::size_t>(Rect.Width) * static_cast<std::size_t>(Rect.Height));
  std::uint8_t* out = Indices.data();
  // A run of one colour is looked up once.
  std::uint32_t last = 0xFFFFFFFF;
  int lastIndex = 0;
  for (int y = 0; y < Rect.Height; ++y) {
    const std::uint8_t* now = Pixels + (Rect.Top + y) * Stride + 4 * std::ptrdiff_t{Rect.Left};
    const std::uint32_t* before =
        Before.data() + static_cast<std::ptrdiff_t>(Rect.Top + y) * Width + Rect.Left;
    for (int x = 0; x < Rect.Width; ++x) {
      const std::uint32_t color = PixelColor(now + 4 * std::ptrdiff_t{x});
      if (HasFrame && color == before[x]) {
        *out++ = Transparent;
        continue;
      }
      if (color != last) {
        lastIndex = Index(color);
        if (lastIndex < 0) return false;
        last = color;
      }
      *out++ = static_cast<std::uint8_t>(lastIndex);
    }
  }
  return true;
}

bool TGIFAnimationWriter::TState::MapGlobal(const std::uint8_t* Pixels, std::ptrdiff_t Stride,
                                            const TGIFFrameRect& Rect) {
  const int mark = Global.Count();
  const bool fits =
      Walk(Pixels, Stride, Rect, TGIFGlobalColors::TransparentIndex, [&](std::uint32_t color) {
        const int index = Global.Find(color);
        if (index >= 0) return index;
        if (Global.Full()) return -1;
        return int{Global.Add(color)};
      });
  if (!fits) Global.Truncate(mark);
  return fits;
}

bool TGIFAnimationWriter::TState::MapExact(const std::uint8_t* Pixels, std::ptrdiff_t Stride,
                                           const TGIFFrameRect& Rect) {
  Local.Clear();
  // The transparent index follows the colours, so it is known only at the end: the changed
  // pixels are counted first.
  const bool fits =
      Walk(Pixels, Stride, Rect, 0, [&](std::uint32_t color) { return Local.Insert(color); });
  if (!fits) return false;
  const auto transparent = static_cast<std::uint8_t>(Local.Count());
  Walk(Pixels, Stride, Rect, transparent, [&](std::uint32_t color) { return Local.Insert(color); });
  return true;
}

std::vector<std::uint8_t> TGIFAnimationWriter::TState::MapReduced(const std::uint8_t* Pixels,
                                                                  std::ptrdiff_t Stride,
                                                                  const TGIFFrameRect& Rect) {
  // The quantiser takes every changed pixel (not one a run), so they are collected one by one;
  // Indices marks the unchanged ones with 1 meanwhile.
  const std::size_t area =
      static_cast<std::size_t>(Rect.Width) * static_cast<std::size_t>(Rect.Height);
  Indices.resize(area);
  // Room for every pixel of the rectangle and the bytes the quantiser may read beyond the last.
  if (Changed.size() < 3 * area + 16) Changed.resize(3 * area + 16);
  std::uint8_t* mark = Indices.data();
  std::uint8_t* out = Changed.data();
  for (int y = 0; y < Rect.Height; ++y) {
    const std::uint8_t* now = Pixels + (Rect.Top + y) * Stride + 4 * std::ptrdiff_t{Rect.Left};
    const std::uint32_t* before =
        Before.data() + static_cast<std::ptrdiff_t>(Rect.Top + y) * Width + Rect.Left;
    for (int x = 0; x < Rect.Width; ++x) {
      const std::uint8_t* pixel = now + 4 * std::ptrdiff_t{x};
      const bool same = HasFrame && PixelColor(pixel) == before[x];
      *mark++ = same ? 1 : 0;
      if (same) continue;
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
      out += 3;
    }
  }
  const auto bytes = static_cast<std::size_t>(out - Changed.data());
  ReduceFramePixels(std::span(Changed).first(bytes), TGIFFrameColors::Capacity, Reduced);
  const TGIFReducedFrame& reduced = Reduced;
  const auto transparent = static_cast<std::uint8_t>(reduced.Palette.size());
  std::size_t next = 0;
  for (std::uint8_t& index : Indices) index = index != 0 ? transparent : reduced.Indices[next++];
  std::vector<std::uint8_t> table;
  table.reserve(3 * reduced.Palette.size());
  for (const TRGBColor& c : reduced.Palette) table.insert(table.end(), {c.R, c.G, c.B});
  return table;
}

void TGIFAnimationWriter::TState::Compress(const TGIFFrameRect& Rect, std::uint8_t Transparent,
                                           std::span<const std::uint8_t> LocalTable,
                                           int TableBits) {
  Frame.clear();
  AppendFrameHead(Frame, Rect, Transparent, LocalTable, TableBits);
  TByteAppender sink(Frame);
  const std::unique_ptr<TGIFEncoder> encoder = CreateGIFEncoder(dcDictionary);
  encoder->EncodeImage(sink, static_cast<unsigned>(TableBits), 1u << TableBits, Indices, false,
                       static_cast<std::uint32_t>(Rect.Width),
                       static_cast<std::uint32_t>(Rect.Height));
}

void TGIFAnimationWriter::TState::Put(std::span<const std::uint8_t> Bytes) {
  Stream->WriteBuffer(Bytes);
  Stats.Bytes += static_cast<std::int64_t>(Bytes.size());
}

void TGIFAnimationWriter::TState::EndPending(std::int64_t Delay) {
  WriteFrameDelay(*Stream, PendingAt, static_cast<std::uint16_t>(std::min(Delay, MaxDelay)));
  Stats.DurationTicks += std::min(Delay, MaxDelay);
  Delay -= std::min(Delay, MaxDelay);
  while (Delay > 0) {
    // A frame of one transparent pixel carries the rest of a long still.
    std::vector<std::uint8_t> filler;
    AppendFrameHead(filler, {0, 0, 1, 1}, TGIFGlobalColors::TransparentIndex, {}, 8);
    const std::uint16_t part = static_cast<std::uint16_t>(std::min(Delay, MaxDelay));
    SetFrameDelay(filler, part);
    TByteAppender sink(filler);
    const std::array<std::uint8_t, 1> pixel{TGIFGlobalColors::TransparentIndex};
    CreateGIFEncoder(dcDictionary)->EncodeImage(sink, 8, 256, pixel, false, 1, 1);
    Put(filler);
    Stats.DurationTicks += part;
    Delay -= part;
  }
}

void TGIFAnimationWriter::TState::Add(const std::uint8_t* Pixels, std::ptrdiff_t Stride,
                                      std::int64_t Tick) {
  ++Stats.FramesAdded;
  TGIFFrameRect rect{0, 0, Width, Height};
  if (HasFrame) {
    rect = FindChangedRect(Before.data(), Pixels, Stride, Width, Height);
    if (rect.Empty()) {
      ++Stats.FramesUnchanged;
      return;
    }
    Tick = std::max(Tick, PendingTick + MinDelay);
  }
  std::vector<std::uint8_t> table;
  std::uint8_t transparent = TGIFGlobalColors::TransparentIndex;
  int bits = 8;
  if (!MapGlobal(Pixels, Stride, rect)) {
    if (MapExact(Pixels, Stride, rect)) {
      table = Local.Triplets();
    } else {
      table = MapReduced(Pixels, Stride, rect);
      ++Stats.ReducedFrames;
    }
    transparent = static_cast<std::uint8_t>(table.size() / 3);
    bits = TableBitsFor(transparent + 1, 2);
    ++Stats.LocalTables;
  }
  // The frame is written as soon as it is whole, so that a stream that cannot take it (a full
  // disk) fails now rather than at the next change of the screen, which may never come.
  Compress(rect, transparent, table, bits);
  if (HasFrame) EndPending(Tick - PendingTick);
  PendingAt = Stream->Position();
  Put(Frame);
  PendingTick = Tick;
  HasFrame = true;
  ++Stats.FramesWritten;
  Stats.GlobalColors = Global.Count();
  // The canvas now shows the new colours of the rectangle.
  for (int y = rect.Top; y < rect.Top + rect.Height; ++y) {
    const std::uint8_t* now = Pixels + y * Stride;
    std::uint32_t* before = Before.data() + static_cast<std::ptrdiff_t>(y) * Width;
    for (int x = rect.Left; x < rect.Left + rect.Width; ++x)
      before[x] = PixelColor(now + 4 * std::ptrdiff_t{x});
  }
}

void TGIFAnimationWriter::TState::Finish(std::int64_t EndTick) {
  if (!HasFrame) throw GIFException(kSImageEmpty);
  EndPending(std::max(EndTick - PendingTick, MinDelay));
  // Trailer.
  const std::array<std::uint8_t, 1> trailer{0x3B};
  Put(trailer);
  const std::int64_t end = Stream->Position();
  Stream->SetPosition(Start + kGlobalTableOffset);
  Stream->WriteBuffer(Global.Triplets());
  Stream->SetPosition(end);
}

TGIFAnimationWriter::TGIFAnimationWriter(TStream& Stream, int Width, int Height) {
  if (Width < 1 || Height < 1 || Width > static_cast<int>(kGIFMaxDimension) ||
      Height > static_cast<int>(kGIFMaxDimension))
    throw GIFException(kSImageTooLarge);
  State = std::make_unique<TState>();
  State->Stream = &Stream;
  State->Width = Width;
  State->Height = Height;
  State->Before.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), 0);
  State->Start = Stream.Position();
  WriteAnimationHeader(Stream, Width, Height);
  State->Stats.Bytes = Stream.Position() - State->Start;
}

TGIFAnimationWriter::~TGIFAnimationWriter() = default;

void TGIFAnimationWriter::AddFrame(const std::uint8_t* Pixels, std::ptrdiff_t Stride,
                                   std::int64_t TimeMs) {
  if (State->Closed) throw GIFException(kSAnimationClosed);
  State->Closed = true;
  State->Add(Pixels, Stride, TicksOf(TimeMs));
  State->Closed = false;
}

void TGIFAnimationWriter::Finish(std::int64_t EndTimeMs) {
  if (State->Closed) throw GIFException(kSAnimationClosed);
  State->Closed = true;
  State->Finish(TicksOf(EndTimeMs));
}

const TGIFAnimationStats& TGIFAnimationWriter::Stats() const {
  return State->Stats;
}

}  // namespace snapdeck
