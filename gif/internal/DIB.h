#pragma once
// Row access to bitmaps for the colour reduction and the bitmap import. The reader switches a
// bitmap to a fixed row format in place and hands out its rows; the writer gives a target bitmap
// a device-independent image of a fixed format, size and colour table and hands out its rows.
// Rows are counted from the top.

#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/Palette.h"

namespace snapdeck {

class TDIB {
 public:
  TDIB(TBitmap& Bitmap, int Format) : SourceBitmap(&Bitmap), RowFormat(Format) {}
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;
  virtual ~TDIB() = default;

  // The address of pixel row Row, counted from the top.
  virtual std::uint8_t* RowBits(int Row) = 0;

  TBitmap& Bitmap() const { return *SourceBitmap; }
  // Bits per pixel of the rows.
  int Format() const { return RowFormat; }

 protected:
  TBitmap* SourceBitmap;  // Not owned.
  int RowFormat;
};

class TDIBReader : public TDIB {
 public:
  // Switches Bitmap to Format (1, 4, 8 or 24 bits per pixel) in place; any other format raises
  // GIFException "Unsupported PixelFormat".
  TDIBReader(TBitmap& Bitmap, int Format);

  // The bitmap's own row; the writable form gives the bitmap pixels of its own first when it
  // shares them with another bitmap, the constant form never does.
  std::uint8_t* RowBits(int Row) override;
  const std::uint8_t* ConstRowBits(int Row) const;
  int Width() const { return SourceBitmap->Width(); }
  int Height() const { return SourceBitmap->Height(); }
};

class TDIBWriter : public TDIB {
 public:
  // Format must be 8 or 24 bits per pixel ("Unsupported PixelFormat") and Width and Height
  // non-zero ("Invalid image dimensions"); both raise GIFException. An 8-bit writer takes the
  // palette's entries as its colour table, padded with black to 256.
  TDIBWriter(TBitmap& Target, const TPalette& Palette, int Width, int Height, int Format);

  // Row Row from the top. The first access gives the target its image: the format, the size
  // (pixels 0) and the colour table (EOutOfMemory "Failed to allocate memory for GIF DIB" when
  // the pixels cannot be had). A row outside the image raises EInvalidGraphicOperation "Scan
  // line index out of range"; an access after the commit raises GIFException "Image has no DIB".
  std::uint8_t* RowBits(int Row) override;

  // Ends the writing: the rows written so far are the target's content. Nothing happens to the
  // target when no row was ever accessed.
  void CommitToBitmap();

 private:
  void BuildDIB();

  TPalette Colors;
  int DIBWidth;
  int DIBHeight;
  bool Built = false;
  bool Committed = false;
};

}  // namespace snapdeck
