// The DIB reader and writer.

#include "DIB.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "ReductionTexts.h"
#include "gif/GIFTypes.h"
#include "platform/Exception.h"
#include "platform/PixelFormat.h"

namespace snapdeck {

namespace {

// The DIB rows come in 1, 4, 8 or 24 bits per pixel only.
TPixelFormat RowPixelFormat(int Bits) {
  if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24)
    throw GIFException(sUnsupportedPixelFormat);
  return PixelFormatOfBits(Bits);
}

}  // namespace

TDIBReader::TDIBReader(TBitmap& Bitmap_, int Format_) : TDIB(Bitmap_, Format_) {
  const TPixelFormat format = RowPixelFormat(Format_);
  if (SourceBitmap->PixelFormat() != format) SourceBitmap->SetPixelFormat(format);
}

std::uint8_t* TDIBReader::RowBits(int Row) {
  return SourceBitmap->ScanLine(Row).data();
}

const std::uint8_t* TDIBReader::ConstRowBits(int Row) const {
  return std::as_const(*SourceBitmap).ScanLine(Row).data();
}

TDIBWriter::TDIBWriter(TBitmap& Target, const TPalette& Palette, int Width, int Height, int Format_)
    : TDIB(Target, Format_), Colors(Palette), DIBWidth(Width), DIBHeight(Height) {
  if (Format_ != 8 && Format_ != 24) throw GIFException(sUnsupportedPixelFormat);
  if (Width <= 0 || Height <= 0) throw GIFException(sInvalidImageDimensions);
}

void TDIBWriter::BuildDIB() {
  // The rows are written straight into the target's own pixel memory: the target ends up as it
  // would after loading the finished BMP image, without a second copy of the pixels.
  SourceBitmap->SetPixelFormat(RowFormat == 8 ? pf8bit : pf24bit);
  try {
    SourceBitmap->SetSize(DIBWidth, DIBHeight);
  } catch (const EOutOfMemory&) {
    throw EOutOfMemory(sDIBOutOfMemory);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(sDIBOutOfMemory);
  }
  if (RowFormat == 8) {
    // Colour table: the palette's entries, then black up to 256; the flags play no part.
    std::vector<TPaletteEntry> table(256);
    for (int i = 0; i < std::min(Colors.Count(), 256); ++i) {
      const TPaletteEntry& e = Colors[i];
      table[static_cast<std::size_t>(i)] = {e.peRed, e.peGreen, e.peBlue, 0};
    }
    SourceBitmap->SetPalette(TPalette(std::move(table)));
  }
  Built = true;
}

std::uint8_t* TDIBWriter::RowBits(int Row) {
  if (Committed) throw GIFException(sImageHasNoDIB);
  if (Row < 0 || Row >= DIBHeight) throw EInvalidGraphicOperation(sScanLineOutOfRange);
  if (!Built) BuildDIB();
  return SourceBitmap->ScanLine(Row).data();
}

void TDIBWriter::CommitToBitmap() {
  Committed = Built;
}

}  // namespace snapdeck
