// Pixel conversions between the bitmap formats: every format decodes its rows to blue, green,
// red bytes and encodes them back, channels widened by bit replication and narrowed by
// keeping their high bits; indexed formats go through their colour table.

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/Bitmap.h"
#include "platform/BitmapImage.h"
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "platform/PackRow.h"

namespace snapdeck {
namespace {

struct TChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  int Width = 0;
};

TChannel ChannelOf(std::uint32_t Mask) {
  if (Mask == 0) return {};
  return {Mask, std::countr_zero(Mask), std::popcount(Mask)};
}

// v of Width bits to 8 bits by repeating its bits: 5 bits give (v shl 3) or (v shr 2),
// 6 bits (v shl 2) or (v shr 4).
std::uint8_t Widen(std::uint32_t V, int Width) {
  if (Width == 0) return 0;
  if (Width >= 8) return std::uint8_t(V >> (Width - 8));
  std::uint32_t x = V << (8 - Width);
  for (int s = Width; s < 8; s += Width) x |= x >> s;
  return std::uint8_t(x & 0xFF);
}

std::uint32_t Narrow(std::uint8_t V, const TChannel& C) {
  if (C.Width == 0) return 0;
  const std::uint32_t v =
      C.Width >= 8 ? std::uint32_t(V) << (C.Width - 8) : std::uint32_t(V) >> (8 - C.Width);
  return (v << C.Shift) & C.Mask;
}

std::uint32_t LoadWord(const std::uint8_t* P, int Bytes) {
  std::uint32_t w = 0;
  for (int i = 0; i < Bytes; ++i) w |= std::uint32_t(P[i]) << (8 * i);
  return w;
}

void StoreWord(std::uint8_t* P, int Bytes, std::uint32_t W) {
  for (int i = 0; i < Bytes; ++i) P[i] = std::uint8_t(W >> (8 * i));
}

bool IsIndexed(const TDeviceFormat& L) {
  return L.BitsPerPixel <= 8;
}

std::uint32_t IndexAt(const std::uint8_t* Row, int X, int Bits) {
  switch (Bits) {
    case 1:
      return (Row[X >> 3] >> (7 - (X & 7))) & 1;
    case 4:
      return (X & 1) ? Row[X >> 1] & 0x0F : Row[X >> 1] >> 4;
    default:
      return Row[X];
  }
}

void PutIndex(std::uint8_t* Row, int X, int Bits, std::uint32_t Index) {
  switch (Bits) {
    case 1: {
      const auto bit = std::uint8_t(0x80 >> (X & 7));
      Row[X >> 3] = std::uint8_t((Row[X >> 3] & ~bit) | (Index & 1 ? bit : 0));
      break;
    }
    case 4:
      Row[X >> 1] = (X & 1) ? std::uint8_t((Row[X >> 1] & 0xF0) | (Index & 0x0F))
                            : std::uint8_t((Row[X >> 1] & 0x0F) | ((Index & 0x0F) << 4));
      break;
    default:
      Row[X] = std::uint8_t(Index);
  }
}

std::uint64_t MemoryLimit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  std::uint64_t limit = std::uint64_t(PTRDIFF_MAX);
  if (pages > 0 && size > 0) limit = std::min(limit, std::uint64_t(pages) * std::uint64_t(size));
  return limit;
}

TPalette FirstEntries(const TPalette& P, int Count) {
  if (P.Count() <= Count) return P;
  return TPalette(std::span<const TPaletteEntry>(P.Entries().data(), std::size_t(Count)));
}

}  // namespace

bool AllIndicesBelow(const TBitmapImage& Image, std::uint32_t Limit) {
  const int bits = Image.Layout.BitsPerPixel;
  for (int y = 0; y < Image.Height; ++y) {
    const std::uint8_t* row = Image.Row(y);
    for (int x = 0; x < Image.Width; ++x)
      if (IndexAt(row, x, bits) >= Limit) return false;
  }
  return true;
}

TPalette FixedColorTable(int Bits) {
  switch (Bits) {
    case 1:
      return TPalette(std::vector<TPaletteEntry>{{0, 0, 0, 0}, {255, 255, 255, 0}});
    case 4: {
      const auto& d = DefaultPalette().Entries();
      std::vector<TPaletteEntry> e(d.begin(), d.begin() + 8);
      e.insert(e.end(), d.begin() + 12, d.end());
      return TPalette(std::move(e));
    }
    case 8:
      return CreateHalftonePalette();
    default:
      return {};
  }
}

TDeviceFormat LayoutOfFormat(TPixelFormat Format) {
  switch (Format) {
    case pf1bit:
      return {1, 0, 0, 0, true};
    case pf4bit:
      return {4, 0, 0, 0, true};
    case pf8bit:
      return {8, 0, 0, 0, true};
    case pf15bit:
      return {16, 0x7C00, 0x03E0, 0x001F, false};
    case pf16bit:
      return {16, 0xF800, 0x07E0, 0x001F, false};
    case pf24bit:
      return {24, 0xFF0000, 0x00FF00, 0x0000FF, false};
    case pf32bit:
      return {32, 0xFF0000, 0x00FF00, 0x0000FF, false};
    default:
      throw EInvalidGraphic(kInvalidPixelFormat);
  }
}

TPixelFormat FormatOfLayout(const TDeviceFormat& Layout) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    const TDeviceFormat l = LayoutOfFormat(f);
    if (l.BitsPerPixel != Layout.BitsPerPixel) continue;
    if (IsIndexed(l) || (l.RedMask == Layout.RedMask && l.GreenMask == Layout.GreenMask &&
                         l.BlueMask == Layout.BlueMask))
      return f;
  }
  return pfCustom;
}

void AllocatePixels(TBitmapImage& Image, int Width, int Height, const TDeviceFormat& Layout,
                    bool Zeroed) {
  if (Width < 0 || Height < 0)
    throw EInvalidGraphic(
        FormatText(kInvalidBitmapSize, {std::to_string(Width), std::to_string(Height)}));
  const std::uint64_t stride = RowStride(std::uint64_t(Width), unsigned(Layout.BitsPerPixel));
  const auto tooLarge = [&] {
    return EOutOfMemory(FormatText(kBitmapTooLarge, {std::to_string(Width), std::to_string(Height),
                                                     std::to_string(Layout.BitsPerPixel)}));
  };
  // stride x height in 64 bits: stride < 2^34 and height < 2^31, so the product cannot wrap.
  const std::uint64_t bytes = stride * std::uint64_t(Height);
  if (bytes > MemoryLimit()) throw tooLarge();
  TPixelBuffer pixels;
  try {
    pixels = TPixelBuffer(std::size_t(bytes), Zeroed);
  } catch (const std::bad_alloc&) {
    throw tooLarge();
  }
  Image.Width = Width;
  Image.Height = Height;
  Image.Layout = Layout;
  Image.Stride = std::size_t(stride);
  Image.Pixels = std::move(pixels);
}

TPalette EffectiveColorTable(const TBitmapImage& Image) {
  if (!Image.Palette.IsEmpty()) return Image.Palette;
  return FixedColorTable(Image.Layout.BitsPerPixel);
}

void DecodeRowBGR(const TBitmapImage& Image, const TPalette& Table, int Y, std::uint8_t* Out) {
  const TDeviceFormat& l = Image.Layout;
  const std::uint8_t* row = Image.Row(Y);
  const int bits = l.BitsPerPixel;
  if (IsIndexed(l)) {
    const auto& e = Table.Entries();
    for (int x = 0; x < Image.Width; ++x, Out += 3) {
      const std::uint32_t i = IndexAt(row, x, bits);
      if (i < e.size()) {
        Out[0] = e[i].peBlue;
        Out[1] = e[i].peGreen;
        Out[2] = e[i].peRed;
      } else {
        Out[0] = Out[1] = Out[2] = 0;
      }
    }
    return;
  }
  const bool standard = l.RedMask == 0xFF0000 && l.GreenMask == 0xFF00 && l.BlueMask == 0xFF;
  if (standard && bits == 24) {
    std::memcpy(Out, row, std::size_t(Image.Width) * 3);
    return;
  }
  if (standard && bits == 32) {
    int x = PackBGRXBlocks(row, Image.Width, Out);
    Out += std::ptrdiff_t(x) * 3;
    row += std::ptrdiff_t(x) * 4;
    if constexpr (std::endian::native == std::endian::little) {
      // Four pixels at a time: two 8-byte words in, their twelve colour bytes out as an 8-byte
      // and a 4-byte word.
      for (; x + 4 <= Image.Width; x += 4, Out += 12, row += 16) {
        std::uint64_t first, second;
        std::memcpy(&first, row, 8);
        std::memcpy(&second, row + 8, 8);
        const std::uint64_t low =
            (first & 0xFFFFFFu) | ((first >> 8) & 0xFFFFFF000000u) | (second << 48);
        const auto high = std::uint32_t(((second >> 16) & 0xFFu) | ((second >> 24) & 0xFFFFFF00u));
        std::memcpy(Out, &low, 8);
        std::memcpy(Out + 8, &high, 4);
      }
    }
    // Each pixel goes out as a 4-byte word whose unused byte the next pixel overwrites; the
    // last one byte by byte, so nothing is written past the row.
    // (memmove: converted in place, the first pixels of the first row overlap their source.)
    for (; x + 1 < Image.Width; ++x, Out += 3, row += 4) std::memmove(Out, row, 4);
    if (x < Image.Width) {
      Out[0] = row[0];
      Out[1] = row[1];
      Out[2] = row[2];
    }
    return;
  }
  const TChannel r = ChannelOf(l.RedMask), g = ChannelOf(l.GreenMask), b = ChannelOf(l.BlueMask);
  const int bytes = bits / 8;
  for (int x = 0; x < Image.Width; ++x, Out += 3, row += bytes) {
    const std::uint32_t w = LoadWord(row, bytes);
    Out[0] = Widen((w & b.Mask) >> b.Shift, b.Width);
    Out[1] = Widen((w & g.Mask) >> g.Shift, g.Width);
    Out[2] = Widen((w & r.Mask) >> r.Shift, r.Width);
  }
}

TRowEncoder::TRowEncoder(const TDeviceFormat& Layout, const TPalette& Table) : layout_(Layout) {
  for (const TPaletteEntry& e : Table.Entries()) search_.Add(e.peRed, e.peGreen, e.peBlue);
}

std::uint8_t TRowEncoder::Nearest(std::uint8_t B, std::uint8_t G, std::uint8_t R) {
  const std::uint32_t key = std::uint32_t(B) | (std::uint32_t(G) << 8) | (std::uint32_t(R) << 16);
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  const std::uint8_t best = search_.Nearest(R, G, B);
  cache_.emplace(key, best);
  return best;
}

void TRowEncoder::Encode(const std::uint8_t* BGR, int Width, std::uint8_t* Out) {
  const int bits = layout_.BitsPerPixel;
  if (IsIndexed(layout_)) {
    for (int x = 0; x < Width; ++x, BGR += 3)
      PutIndex(Out, x, bits, Nearest(BGR[0], BGR[1], BGR[2]));
    return;
  }
  const bool standard =
      layout_.RedMask == 0xFF0000 && layout_.GreenMask == 0xFF00 && layout_.BlueMask == 0xFF;
  if (standard && bits == 24) {
    std::memcpy(Out, BGR, std::size_t(Width) * 3);
    return;
  }
  if (standard && bits == 32) {
    for (int x = 0; x < Width; ++x, BGR += 3, Out += 4) {
      Out[0] = BGR[0];
      Out[1] = BGR[1];
      Out[2] = BGR[2];
      Out[3] = 0;
    }
    return;
  }
  const TChannel r = ChannelOf(layout_.RedMask), g = ChannelOf(layout_.GreenMask),
                 b = ChannelOf(layout_.BlueMask);
  const int bytes = bits / 8;
  for (int x = 0; x < Width; ++x, BGR += 3, Out += bytes)
    StoreWord(Out, bytes, Narrow(BGR[0], b) | Narrow(BGR[1], g) | Narrow(BGR[2], r));
}

bool CanConvertTo24InPlace(const TBitmapImage& Image) {
  const TDeviceFormat& l = Image.Layout;
  const bool standard = l.RedMask == 0xFF0000 && l.GreenMask == 0xFF00 && l.BlueMask == 0xFF;
  return !IsIndexed(l) && standard && l.BitsPerPixel == 32;
}

std::size_t Stride24(const TBitmapImage& Image) {
  return std::size_t(RowStride(std::uint64_t(Image.Width), 24u));
}

void PackRowsTo24InPlace(TBitmapImage& Image, int First, int End) {
  const std::size_t stride = Stride24(Image);
  const std::size_t rowBytes = std::size_t(Image.Width) * 3;
  const TPalette none;
  // Row Y goes to Y x stride, at or before where it is read from (Y x the old stride), and its
  // padding ends before row Y + 1 starts to be read.
  for (int y = First; y < End; ++y) {
    std::uint8_t* out = Image.Pixels.data() + std::size_t(y) * stride;
    DecodeRowBGR(Image, none, y, out);
    std::memset(out + rowBytes, 0, stride - rowBytes);
  }
}

void EndConvertTo24InPlace(TBitmapImage& Image) {
  const std::size_t stride = Stride24(Image);
  Image.Format = pf24bit;
  Image.HandleType = bmDIB;
  Image.Layout = LayoutOfFormat(pf24bit);
  Image.Stride = stride;
  Image.Pixels.Shrink(stride * std::size_t(Image.Height));
}

bool ConvertTo24InPlace(TBitmapImage& Image) {
  if (!CanConvertTo24InPlace(Image)) return false;
  PackRowsTo24InPlace(Image, 0, Image.Height);
  EndConvertTo24InPlace(Image);
  return true;
}

TBitmapImage ConvertImage(const TBitmapImage& Image, TPixelFormat Format,
                          const IScreenDevice& Device) {
  TBitmapImage out;
  out.Format = Format;
  out.HandleType = Format == pfDevice ? bmDDB : bmDIB;
  const TDeviceFormat layout = Format == pfDevice ? Device.Format() : LayoutOfFormat(Format);
  // Rows of blue, green, red bytes are the decoder's own form: it writes each of them whole in
  // place, and only the padding after the pixels is left to clear.
  const bool decodedInPlace = Format == pf24bit;
  AllocatePixels(out, Image.Width, Image.Height, layout, !decodedInPlace);

  const bool fromIndexed = IsIndexed(Image.Layout);
  // A true-colour bitmap keeps the palette it carries, so that a later reduction can use it.
  if (!IsIndexed(layout)) out.Palette = Image.Palette;
  if (IsIndexed(layout)) {
    const std::uint32_t room = 1u << layout.BitsPerPixel;
    // Indexed to indexed: the indices stay when they all fit.
    if (fromIndexed && AllIndicesBelow(Image, room)) {
      out.Palette = FirstEntries(Image.Palette, int(room));
      for (int y = 0; y < Image.Height; ++y)
        for (int x = 0; x < Image.Width; ++x)
          PutIndex(out.Row(y), x, layout.BitsPerPixel,
                   IndexAt(Image.Row(y), x, Image.Layout.BitsPerPixel));
      return out;
    }
    if (!Image.Palette.IsEmpty() && Image.Palette.Count() <= int(room)) {
      out.Palette = Image.Palette;
    } else if (Format == pfDevice && !Device.SystemPaletteEntries().empty()) {
      out.Palette = FirstEntries(TPalette(Device.SystemPaletteEntries()), int(room));
    } else {
      out.Palette = FixedColorTable(layout.BitsPerPixel);
    }
  }

  const TPalette table = fromIndexed ? EffectiveColorTable(Image) : TPalette();
  if (decodedInPlace) {
    const std::size_t rowBytes = std::size_t(Image.Width) * 3;
    for (int y = 0; y < Image.Height; ++y) {
      std::uint8_t* row = out.Row(y);
      DecodeRowBGR(Image, table, y, row);
      std::memset(row + rowBytes, 0, out.Stride - rowBytes);
    }
    return out;
  }
  TRowEncoder encoder(layout, out.Palette);
  std::vector<std::uint8_t> bgr(std::size_t(Image.Width) * 3);
  for (int y = 0; y < Image.Height; ++y) {
    DecodeRowBGR(Image, table, y, bgr.data());
    encoder.Encode(bgr.data(), Image.Width, out.Row(y));
  }
  return out;
}

}  // namespace snapdeck
