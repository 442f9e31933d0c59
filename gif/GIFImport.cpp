// The import of platform graphics into the GIF model: a bitmap of 1, 4 or 8 bits per pixel is
// taken over with its colour table, any other is reduced to 256 colours first; the row readers
// turn the bitmap's rows into one colour index per pixel; the mask step gives a transparent
// source a transparent colour. Copies of frames and of whole GIF images are imports too.

#include <algorithm>
#include <cstring>

#include "ColorReduction.h"
#include "DIB.h"
#include "GIFImage.h"
#include "GIFImportCache.h"
#include "GIFImportRows.h"
#include "GIFProgress.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"

namespace snapdeck {

// Image ---------------------------------------------------------------------------------------

void TGIFImage::ImportFrom(const TPersistent* Source) {
  if (Source == this) return;
  if (Source == nullptr) {
    ResetImage();
    return;
  }
  if (const auto* other = dynamic_cast<const TGIFImage*>(Source)) {
    ImportImage(*other);
    return;
  }
  ImportOther(*Source);
}

void TGIFImage::ImportOther(const TPersistent& Source) {
  ResetImage();
  auto frame = std::make_unique<TGIFSubImage>(this);
  try {
    frame->ImportFrom(&Source);
  } catch (const EConvertError&) {
    // The frame cannot take that kind of object: the image's own copy reports it.
    frame.reset();
    ResetImage();
    AssignError(&Source);
  } catch (...) {
    // A failed import leaves an empty image, its logical screen included.
    frame.reset();
    ResetImage();
    throw;
  }
  AppendFrame(std::move(frame));
}

void TGIFImage::ImportImage(const TGIFImage& Source) {
  ResetImage();
  // The source's callbacks serve for the duration of the copy.
  OnProgress = Source.OnProgress;
  WarningSink = Source.WarningSink;
  struct TClearCallbacks {
    TGIFImage& Image;
    ~TClearCallbacks() {
      Image.OnProgress = nullptr;
      Image.WarningSink = nullptr;
    }
  } clear{*this};
  RunWithProgress(*this, *this, kSProgressCopying, [&] {
    HeaderBlock->ImportFrom(Source.HeaderBlock.get());
    PainterPriority = Source.PainterPriority;
    BackdropColor = Source.BackdropColor;
    DrawFlags = Source.DrawFlags;
    PaletteMethod = Source.PaletteMethod;
    DitherKind = Source.DitherKind;
    const int total = Source.Frames.Count();
    for (int i = 0; i < total; ++i) {
      auto frame = std::make_unique<TGIFSubImage>(this);
      frame->ImportFrom(&Source.Frames[i]);
      AppendFrame(std::move(frame));
      ReportProgress(*this, psRunning, i + 1, total, kSProgressCopying);
    }
  });
}

// Frame ---------------------------------------------------------------------------------------

void TGIFSubImage::ImportFrom(const TPersistent* Source) {
  if (Source == this) return;
  if (Source == nullptr) {
    ResetFrame();
    return;
  }
  if (const auto* frame = dynamic_cast<const TGIFSubImage*>(Source)) {
    ImportFrame(*frame);
  } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    // The import may switch the source to 24 bits per pixel, as the colour reduction does with
    // every bitmap it reads.
    ImportBitmap(const_cast<TBitmap&>(*bitmap));
  } else if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    ImportGraphic(*graphic);
  } else if (const auto* picture = dynamic_cast<const TPicture*>(Source)) {
    ImportFrom(picture->Graphic());
  } else {
    AssignError(Source);
  }
}

void TGIFSubImage::ImportFrame(const TGIFSubImage& Source) {
  ResetFrame();
  if (Source.IsFrameEmpty()) return;
  Descriptor = Source.Descriptor;
  IsTransparent = Source.IsTransparent;
  AllocateIndices();
  std::copy_n(Source.IndexBuffer.begin(), std::min(IndexBuffer.size(), Source.IndexBuffer.size()),
              IndexBuffer.begin());
  LocalMap.ImportFrom(&Source.LocalMap);
  // Each block is copied as writing it and reading it back would give it.
  for (const auto& extension : Source.Extensions.Entries)
    Extensions.Add(extension->CloneFor(*this));
  if (Source.FrameBitmap != nullptr) {
    FrameBitmap = std::make_unique<TBitmap>();
    FrameBitmap->ImportFrom(Source.FrameBitmap.get());
  }
}

void TGIFSubImage::ImportGraphic(const TGraphic& Source) {
  ResetFrame();
  if (Source.Empty()) return;
  // Another kind of graphic goes through a bitmap copy of it; the platform has no canvas to
  // draw one on, so a graphic that a bitmap cannot copy is refused with EConvertError.
  TBitmap temporary;
  temporary.ImportFrom(&Source);
  ImportBitmap(temporary);
}

void TGIFSubImage::ImportBitmap(TBitmap& Source) {
  ResetFrame();
  if (Source.Empty()) return;
  if (static_cast<std::uint32_t>(Source.Width()) > kGIFMaxDimension ||
      static_cast<std::uint32_t>(Source.Height()) > kGIFMaxDimension)
    throw GIFException(kSImageTooLarge);
  // Width first, then height, as their setters would. The indices are allocated once the
  // reduced bitmap exists, so that the two are never held together with the reduction's
  // working memory.
  const std::uint16_t left = Descriptor.FrameLeft;
  const std::uint16_t top = Descriptor.FrameTop;
  PlaceFrame(left, top, static_cast<std::uint16_t>(Source.Width()), Descriptor.FrameHeight, false);
  PlaceFrame(left, top, Descriptor.FrameWidth, static_cast<std::uint16_t>(Source.Height()), false);
  ReleaseIndices();

  TPixelFormat format = Source.PixelFormat();
  if (format == pf1bit || format == pf4bit || format == pf8bit) {
    FrameBitmap = std::make_unique<TBitmap>();
    FrameBitmap->ImportFrom(&Source);
  } else {
    const TGIFImage& image = *OwnerImage;
    FrameBitmap = ConvertToPaletted(Source, image.PaletteMethod, image.DitherKind,
                                    image.PaletteBits, nullptr);
    // A method or dither kind outside the known ones gives an empty bitmap.
    if (FrameBitmap == nullptr || FrameBitmap->Empty() ||
        FrameBitmap->Width() != Descriptor.FrameWidth ||
        FrameBitmap->Height() != Descriptor.FrameHeight) {
      FrameBitmap.reset();
      throw GIFException(kSReductionFailed);
    }
    format = FrameBitmap->PixelFormat();
  }
  const TPixelFormat rowFormat =
      format == pf1bit || format == pf4bit || format == pf8bit ? format : pf24bit;
  // 8-bit rows are appended as they are: no zeros first that they would all overwrite.
  AllocateIndices(rowFormat != pf8bit);

  RunWithProgress(*OwnerImage, *this, kSProgressConverting, [&] {
    const TDIBReader reader(*FrameBitmap, BitsOfPixelFormat(rowFormat));
    switch (rowFormat) {
      case pf1bit:
        ReadRows1(*this, reader);
        break;
      case pf4bit:
        ReadRows4(*this, reader);
        break;
      case pf8bit:
        ReadRows8(*this, reader);
        break;
      default:
        ReadRowsRGB(*this, reader);
        break;
    }
    if (Source.Transparent()) {
      const std::unique_ptr<TBitmap> mask = Source.MaskBitmap();
      ApplyMaskHandle(*this, mask.get());
    }
  });
}

// Row readers ---------------------------------------------------------------------------------

namespace {

void ReportRowProgress(TGIFSubImage& Frame, int y) {
  if (y % 32 == 0)
    Frame.OwnerImage->ReportProgress(Frame, psRunning, y, Frame.Descriptor.FrameHeight,
                                     kSProgressConverting);
}

}  // namespace

void ReadRows8(TGIFSubImage& Frame, const TDIBReader& Reader) {
  Frame.LocalMap.FillFromDIB(*Frame.FrameBitmap);
  const std::size_t width = Frame.Descriptor.FrameWidth;
  // The rows go to the end of the buffer, which has room for them all. When a row cannot be
  // had or the progress handler stops the import, the rest are zeros, as in a new buffer.
  std::vector<std::uint8_t>& indices = Frame.IndexBuffer;
  indices.clear();
  try {
    for (int y = 0; y < Frame.Descriptor.FrameHeight; ++y) {
      ReportRowProgress(Frame, y);
      const std::uint8_t* row = Reader.ConstRowBits(y);
      indices.insert(indices.end(), row, row + width);
    }
  } catch (...) {
    indices.resize(Frame.IndexBufferSize);
    throw;
  }
}

void ReadRows4(TGIFSubImage& Frame, const TDIBReader& Reader) {
  Frame.LocalMap.FillFromPalette(Frame.FrameBitmap->Palette());
  const int width = Frame.Descriptor.FrameWidth;
  for (int y = 0; y < Frame.Descriptor.FrameHeight; ++y) {
    ReportRowProgress(Frame, y);
    const std::uint8_t* in = Reader.ConstRowBits(y);
    std::uint8_t* out = Frame.IndexRow(y);
    // Even pixels are the high half of their byte, odd ones the low half.
    for (int x = 0; x < width; ++x) {
      const std::uint8_t b = in[x / 2];
      out[x] =
          (x % 2 == 0) ? static_cast<std::uint8_t>(b >> 4) : static_cast<std::uint8_t>(b & 0x0F);
    }
  }
}

void ReadRows1(TGIFSubImage& Frame, const TDIBReader& Reader) {
  Frame.LocalMap.FillFromPalette(Frame.FrameBitmap->Palette());
  const int width = Frame.Descriptor.FrameWidth;
  for (int y = 0; y < Frame.Descriptor.FrameHeight; ++y) {
    ReportRowProgress(Frame, y);
    const std::uint8_t* in = Reader.ConstRowBits(y);
    std::uint8_t* out = Frame.IndexRow(y);
    // The most significant bit is the leftmost pixel.
    for (int x = 0; x < width; ++x)
      out[x] = static_cast<std::uint8_t>((in[x / 8] >> (7 - x % 8)) & 1);
  }
}

void ReadRowsRGB(TGIFSubImage& Frame, const TDIBReader& Reader) {
  Frame.LocalMap.ClearColors();
  TGIFColorCache8 cache;
  const int width = Frame.Descriptor.FrameWidth;
  for (int y = 0; y < Frame.Descriptor.FrameHeight; ++y) {
    ReportRowProgress(Frame, y);
    const std::uint8_t* in = Reader.ConstRowBits(y);
    std::uint8_t* out = Frame.IndexRow(y);
    for (int x = 0; x < width; ++x, in += 3) {
      // Blue in the low byte: the table holds blue, green, red until the swap below.
      const std::uint32_t key =
          in[0] | static_cast<std::uint32_t>(in[1]) << 8 | static_cast<std::uint32_t>(in[2]) << 16;
      out[x] = cache.Lookup(key, [&Frame](std::uint32_t k) {
        return static_cast<std::uint8_t>(Frame.LocalMap.AppendIfMissing(k));
      });
    }
  }
  Frame.LocalMap.SwapRedBlue();
}

void ApplyMaskHandle(TGIFSubImage& Frame, const TBitmap* Mask) {
  if (Mask == nullptr) return;
  // The mask is read through a copy, so the caller's bitmap keeps its format.
  TBitmap copy;
  copy.ImportFrom(Mask);
  ApplyMask(Frame, copy);
}

void ApplyMask(TGIFSubImage& Frame, TBitmap& Mask) {
  if (Mask.Width() < Frame.Descriptor.FrameWidth || Mask.Height() < Frame.Descriptor.FrameHeight)
    throw GIFException(kSMaskTooSmall);
  Frame.LocalMap.SortByUsage();
  if (Frame.LocalMap.EntryCount == 0 || Frame.LocalMap.EntryCount == TGIFColorMap::MaxColors)
    return;
  const int transparent = Frame.LocalMap.AppendColor(clBlack);
  const TDIBReader reader(Mask, 8);
  bool any = false;
  for (int y = 0; y < Frame.Descriptor.FrameHeight; ++y) {
    const std::uint8_t* in = reader.ConstRowBits(y);
    std::uint8_t* out = Frame.IndexRow(y);
    for (int x = 0; x < Frame.Descriptor.FrameWidth; ++x) {
      if (in[x] != 0) {
        out[x] = static_cast<std::uint8_t>(transparent);
        any = true;
      }
    }
  }
  if (!any) {
    Frame.LocalMap.RemoveColor(transparent);
    return;
  }
  auto control = std::make_unique<TGIFGraphicControlExtension>(Frame);
  control->MarkTransparent(true);
  control->SetTransparencyIndex(transparent);
  Frame.Extensions.Add(std::move(control));
}

}  // namespace snapdeck
