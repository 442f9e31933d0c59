#pragma once
// TBitmap, the platform bitmap: width, height, pixel format, handle kind, palette (the colour
// table of an indexed bitmap), rows counted from the top, the transparent flag and mask, and
// BMP stream I/O. Assign shares the pixels between two bitmaps until one of them changes.
//
// Formats, in short (see PixelFormat.h and ScreenDevice.h for the bytes):
// - A new bitmap is empty, pfDevice, bmDDB. Given a size, a device-dependent bitmap is made in
//   the screen device's format (and keeps that format if the screen device changes later).
// - A device-independent bitmap keeps its pixel format when its size changes.
// - Resizing keeps the pixels of the area both sizes share; new pixels are 0.
// - SetPixelFormat converts the pixels in place (see there).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/Color.h"
#include "platform/Graphic.h"
#include "platform/Palette.h"
#include "platform/PixelFormat.h"
#include "platform/PixelMemory.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

struct TBitmapImage;

// The colour table an indexed bitmap without a palette stands for, also used when true colour
// is reduced to an indexed format without a palette: 1 bit black and white; 4 bits the classic
// 16 colours, entries 0..7 and 12..19 of the default palette in that order; 8 bits the
// halftone palette. Other depths give an empty palette.
TPalette FixedColorTable(int Bits);

class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  std::string ClassName() const override { return "TBitmap"; }

  // A TBitmap source: this bitmap shares its pixels, format, palette and transparency (copied
  // on the first change of either side). nullptr: this bitmap becomes a new, empty one.
  // Other sources: the base behaviour (EConvertError).
  void ImportFrom(const TPersistent* Source) override;

  // True when the width or the height is 0.
  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  // Negative sizes raise EInvalidGraphic (kInvalidBitmapSize). Pixels that cannot be
  // allocated raise EOutOfMemory (kBitmapTooLarge); the bitmap is then unchanged. A side
  // whose value does not change is left alone.
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  void SetSize(int NewWidth, int NewHeight);

  // pfDevice for a device-dependent bitmap, otherwise the DIB's format.
  TPixelFormat PixelFormat() const;
  // Converts the pixels in place; nothing happens when the format is already Value.
  // - pfDevice: to the screen device's current format, bmDDB.
  // - pf24bit from any format: pfDevice by the device format (palette devices by the bitmap's
  //   palette, or FixedColorTable of the depth when it has none), pf32bit by dropping the unused
  //   byte, pf1bit/pf4bit/pf8bit by their colour table, pf15bit/pf16bit/pfCustom by widening each
  //   channel by bit replication (5 bits: (v shl 3) or (v shr 2); 6 bits: (v shl 2) or
  //   (v shr 4)).
  // - Any other target: through pf24bit. pf32bit takes 0 as the unused byte; pf15bit/pf16bit
  //   keep the high bits of each channel. pf1bit/pf4bit/pf8bit from a true-colour format take
  //   the nearest entry (smallest sum of channel differences, lowest index on a tie) of the
  //   bitmap's palette when it has one of at most 2^bits entries, otherwise of the fixed table
  //   of that depth, which then becomes the palette (see FixedColorTable). Indexed to indexed
  //   keeps indices and palette when every index fits, otherwise it goes through pf24bit.
  // - pfCustom as a target raises EInvalidGraphic (kInvalidPixelFormat).
  // A conversion to a true-colour format keeps the palette. An empty bitmap just takes the
  // format. A DIB format makes the bitmap bmDIB.
  void SetPixelFormat(TPixelFormat Value);

  TBitmapHandleType HandleType() const;
  // bmDIB: a device-dependent bitmap becomes a DIB of the same bits per pixel (16 bits by its
  // masks: pf16bit for 5-6-5, pf15bit for 5-5-5, else pfCustom). bmDDB: SetPixelFormat(pfDevice).
  void SetHandleType(TBitmapHandleType Value);

  // Bits per pixel of the pixels as they are stored (for pfDevice the device's).
  int BitsPerPixel() const;
  // The layout of a pixel: bits per pixel and channel masks for every format; HasPalette for
  // the indexed ones (a device bitmap: the device's own layout).
  TDeviceFormat PixelLayout() const;
  // Bytes of one row, padded to a multiple of 4.
  std::size_t RowStride() const;

  // Row Row counted from the top, RowStride() bytes (the padding included). A row outside
  // 0..Height()-1 raises EInvalidGraphicOperation "Scan line index out of range". The writing
  // form first gives this bitmap pixels of its own when they are shared. A span is valid until
  // the bitmap's size, format or content source changes (SetSize, SetPixelFormat, Assign, ...).
  std::span<std::uint8_t> ScanLine(int Row);
  std::span<const std::uint8_t> ScanLine(int Row) const;
  std::span<const std::uint8_t> ConstScanLine(int Row) const { return ScanLine(Row); }

  // Moves the pixels into Memory, which already holds them: from now on row Row is the
  // RowStride() bytes from Row * RowStride() of Memory's bytes. Size, format and palette stay.
  // Memory must hold at least Height() * RowStride() bytes, otherwise this raises
  // EInvalidGraphicOperation (kPixelMemoryTooSmall) and changes nothing. A bitmap that shared
  // the pixels until now keeps the old ones. The bitmap holds Memory for as long as its pixels
  // are there: a new size, a conversion or a change of content source puts them in memory of
  // the bitmap's own, and so does the first change of either of two bitmaps sharing them. (One
  // exception: 32-bit pixels that no other bitmap shares become pf24bit rows in Memory itself.)
  void SetPixelMemory(std::shared_ptr<TPixelMemory> Memory);
  // The memory given to SetPixelMemory while the pixels are in it and no other bitmap shares
  // them, so that a write there changes this bitmap alone; nullptr otherwise.
  TPixelMemory* ExclusivePixelMemory();

  // The colour of pixel (X, Y) as 0x00BBGGRR in any format; a point outside the bitmap is
  // clNone. Meant for tests and small tools, not for loops over pixels.
  TColor Pixel(int X, int Y) const;

  // The palette: the colour table of an indexed bitmap, or the palette a device-dependent
  // capture carries on a palette display. Empty: none.
  TPalette Palette() const override;
  void SetPalette(const TPalette& Value) override;
  bool HasPalette() const { return !Palette().IsEmpty(); }
  // Removes the palette and hands it to the caller.
  TPalette ReleasePalette();

  bool Transparent() const override;
  void SetTransparent(bool Value) override;
  // The colour that is transparent: the colour of the bottom-left pixel unless set
  // (SetTransparentColor(clNone) returns to that).
  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value);
  // A new 1-bit bitmap of the same size, palette black and white: index 1 where the pixel has
  // the transparent colour, 0 elsewhere. An empty bitmap gives an empty mask.
  std::unique_ptr<TBitmap> MaskBitmap() const;

  // BMP file I/O (the whole file: file header, info header, colour table, rows).
  // Loading reads uncompressed files of 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up or
  // top-down, 16 and 32 bits also with BI_BITFIELDS masks; a file that is truncated or not
  // consistent (a side of 0 or above 65,535, colour indices beyond the file's colour table
  // included) raises EInvalidGraphic (kBitmapInvalid with the reason) and leaves this bitmap
  // unchanged. An empty stream loads an empty bitmap.
  void LoadFromStream(TStream& Stream) override;
  // Saving writes a device-independent form at the bitmap's own bits per pixel: 40-byte info
  // header; at 8 bits or fewer always a colour table: the palette's entries (at most 2^bits),
  // or the fixed table of that depth when there is no palette (a device bitmap: the system
  // palette); bottom row first, rows padded to 4 bytes, 16 bits as 5-5-5 words, compression 0.
  // An empty bitmap writes nothing.
  void SaveToStream(TStream& Stream) override;

 private:
  friend class TBitmap24Packer;
  // Gives this bitmap pixels of its own before a change.
  TBitmapImage& Unshare();
  void Resize(int NewWidth, int NewHeight);

  std::shared_ptr<TBitmapImage> image_;
  TColor transparentColor_ = clNone;
};

// SetPixelFormat(pf24bit) in bands of rows, for a bitmap whose 32-bit pixels it converts in their
// own bytes (blue, green and red in the low three, pixels that no other bitmap shares), so that
// other threads can read the rows converted so far while the rest are converted. Rows are
// converted from the top, and converted row Y lies at Row(Y). From the packer's start to
// Finish, nothing but PackTo and the reading of converted rows may touch the bitmap.
class TBitmap24Packer {
 public:
  explicit TBitmap24Packer(TBitmap& Bitmap);

  // Whether the bitmap is converted this way; when it is not, nothing below may be called.
  bool InPlace() const { return inPlace_; }
  int Height() const;
  std::size_t Stride() const;
  const std::uint8_t* Row(int Y) const;
  // Converts the rows from the first one not yet converted to Rows - 1; on any thread, one at a
  // time.
  void PackTo(int Rows);
  // Converts the rows left, and the bitmap is what SetPixelFormat(pf24bit) makes of it.
  void Finish();

 private:
  TBitmap& bitmap_;
  bool inPlace_ = false;
  int packed_ = 0;
};

}  // namespace snapdeck
