#pragma once
// The pixels of a bitmap as they are stored, shared between bitmaps that were assigned to each
// other until one of them changes, and the pixel conversions that work on them. Private to
// the platform layer (the bitmap, its converter and the BMP reader and writer).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/Color.h"
#include "platform/NearestColor.h"
#include "platform/Palette.h"
#include "platform/PixelFormat.h"
#include "platform/PixelMemory.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

// The bytes of a bitmap's pixels: the bitmap's own (from malloc, or for large images a private
// mapping that the kernel hands out zeroed and, where it can, on huge pages), or the first bytes
// of a TPixelMemory made elsewhere, which the buffer holds on to. A copy is always of the
// bitmap's own memory, so a copy-on-write copy never writes into memory made elsewhere.
class TPixelBuffer {
 public:
  TPixelBuffer() noexcept = default;
  // Bytes bytes of the bitmap's own: all 0 when Zeroed, otherwise unset. Raises std::bad_alloc.
  TPixelBuffer(std::size_t Bytes, bool Zeroed);
  // The first Bytes bytes of Memory, which holds at least that many.
  TPixelBuffer(std::shared_ptr<TPixelMemory> Memory, std::size_t Bytes) noexcept;
  TPixelBuffer(const TPixelBuffer& Other);
  TPixelBuffer& operator=(const TPixelBuffer& Other);
  TPixelBuffer(TPixelBuffer&& Other) noexcept;
  TPixelBuffer& operator=(TPixelBuffer&& Other) noexcept;
  ~TPixelBuffer();

  std::uint8_t* data() noexcept { return data_; }
  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  // The memory made elsewhere that holds the bytes; nullptr for the bitmap's own.
  TPixelMemory* Memory() const noexcept { return memory_.get(); }
  // Keeps only the first Bytes bytes (at most size()) as the pixels; the memory stays held.
  void Shrink(std::size_t Bytes) noexcept {
    if (Bytes < size_) size_ = Bytes;
  }

 private:
  void Release() noexcept;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // the length of the private mapping; 0 for malloc or Memory
  std::shared_ptr<TPixelMemory> memory_;
};

struct TBitmapImage {
  int Width = 0;
  int Height = 0;
  TPixelFormat Format = pfDevice;
  TBitmapHandleType HandleType = bmDDB;
  TDeviceFormat Layout;  // bits per pixel and masks of the stored pixels
  std::size_t Stride = 0;
  TPixelBuffer Pixels;  // rows from the top, Stride bytes each
  TPalette Palette;

  std::uint8_t* Row(int Y) { return Pixels.data() + std::size_t(Y) * Stride; }
  const std::uint8_t* Row(int Y) const { return Pixels.data() + std::size_t(Y) * Stride; }
};

// The layout of a fixed DIB format (pfDevice and pfCustom have none: their layout is given).
TDeviceFormat LayoutOfFormat(TPixelFormat Format);
// The DIB format that stores pixels of Layout unchanged: pf1bit..pf32bit, or pfCustom.
TPixelFormat FormatOfLayout(const TDeviceFormat& Layout);

// Allocates zeroed pixels for Width x Height at Layout into Image (Stride and Pixels), or
// raises EOutOfMemory (kBitmapTooLarge) and leaves Image as it was. Sizes are checked in 64
// bits and against the machine's memory before anything is allocated. With Zeroed false the
// pixels are left unset: the caller writes every byte of every row, padding included.
void AllocatePixels(TBitmapImage& Image, int Width, int Height, const TDeviceFormat& Layout,
                    bool Zeroed = true);

// True when every pixel of the indexed Image is an index below Limit.
bool AllIndicesBelow(const TBitmapImage& Image, std::uint32_t Limit);

// The colour table an indexed image stands for: its palette, or FixedColorTable of its depth.
TPalette EffectiveColorTable(const TBitmapImage& Image);

// Decodes row Y of Image into Out as blue, green, red bytes (3 x Width). Indices beyond the
// colour table decode as black.
void DecodeRowBGR(const TBitmapImage& Image, const TPalette& Table, int Y, std::uint8_t* Out);

// A new image of Image's size in Format (a DIB format) or, for pfDevice, in Device's layout,
// holding Image's pixels converted; see TBitmap::SetPixelFormat for the rules.
TBitmapImage ConvertImage(const TBitmapImage& Image, TPixelFormat Format,
                          const IScreenDevice& Device);

// Converts Image from 32-bit pixels with blue, green and red in their low three bytes to 24-bit
// rows in its own pixel bytes, front to back (a 24-bit row is never longer than a 32-bit one, so
// each pixel is read before anything is written over it). Image becomes a pf24bit DIB that
// keeps its palette, as ConvertImage would make it. False, and nothing changed, for any other
// layout. The caller makes sure that no other bitmap shares the bytes.
bool ConvertTo24InPlace(TBitmapImage& Image);
// The same in steps: whether Image is converted that way; rows First to End - 1 converted, where
// every row above First already is (Image keeps its 32-bit layout and stride meanwhile, and
// converted row Y lies at Y x Stride24); and, once every row is, Image made the pf24bit DIB.
bool CanConvertTo24InPlace(const TBitmapImage& Image);
std::size_t Stride24(const TBitmapImage& Image);
void PackRowsTo24InPlace(TBitmapImage& Image, int First, int End);
void EndConvertTo24InPlace(TBitmapImage& Image);

// Re-encodes BGR bytes into Layout for one row (Width pixels) with Table for indexed layouts
// (nearest entry).
class TRowEncoder {
 public:
  TRowEncoder(const TDeviceFormat& Layout, const TPalette& Table);
  void Encode(const std::uint8_t* BGR, int Width, std::uint8_t* Out);

 private:
  std::uint8_t Nearest(std::uint8_t B, std::uint8_t G, std::uint8_t R);

  TDeviceFormat layout_;
  TNearestColorTable search_;
  std::unordered_map<std::uint32_t, std::uint8_t> cache_;  // colour -> nearest index
};

}  // namespace snapdeck
