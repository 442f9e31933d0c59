// The DIB reader and writer. The writer keeps its rows inside the BMP file image it will load
// into the target, so that the commit needs no second copy of the pixels.

#include "gif/DIB.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "gif/GIFTypes.h"
#include "gif/ReductionTexts.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace snapdeck {

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;

void Put16(std::uint8_t* At, std::uint32_t Value) {
  At[0] = static_cast<std::uint8_t>(Value);
  At[1] = static_cast<std::uint8_t>(Value >> 8);
}

void Put32(std::uint8_t* At, std::uint32_t Value) {
  Put16(At, Value & 0xFFFF);
  Put16(At + 2, Value >> 16);
}

// A stream that reads borrowed bytes; the bitmap loads the file image through it.
class TByteViewStream : public TStream {
 public:
  explicit TByteViewStream(std::span<const std::uint8_t> Bytes) : bytes_(Bytes) {}
  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
    const std::int64_t n = std::clamp<std::int64_t>(std::min(Count, size - position_), 0, size);
    std::copy_n(bytes_.data() + position_, n, static_cast<std::uint8_t*>(Buffer));
    position_ += n;
    return n;
  }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
    const std::int64_t base = Origin == soBeginning ? 0
                              : Origin == soCurrent ? position_
                                                    : static_cast<std::int64_t>(bytes_.size());
    position_ = std::clamp<std::int64_t>(base + Offset, 0, static_cast<std::int64_t>(bytes_.size()));
    return position_;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

TPixelFormat RowPixelFormat(int Bits) {
  switch (Bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 24: return pf24bit;
    default: throw GIFException(sUnsupportedPixelFormat);
  }
}

}  // namespace

TDIBReader::TDIBReader(TBitmap& Bitmap_, int Format_) : TDIB(Bitmap_, Format_) {
  const TPixelFormat format = RowPixelFormat(Format_);
  if (SourceBitmap->PixelFormat() != format) SourceBitmap->SetPixelFormat(format);
}

std::uint8_t* TDIBReader::RowBits(int Row) { return SourceBitmap->ScanLine(Row).data(); }

const std::uint8_t* TDIBReader::ConstRowBits(int Row) const {
  return std::as_const(*SourceBitmap).ScanLine(Row).data();
}

TDIBWriter::TDIBWriter(TBitmap& Target, const TPalette& Palette, int Width, int Height,
                       int Format_)
    : TDIB(Target, Format_),
      Colors(Palette),
      DIBWidth(Width),
      DIBHeight(Height),
      PendingExceptions(std::uncaught_exceptions()) {
  if (Format_ != 8 && Format_ != 24) throw GIFException(sUnsupportedPixelFormat);
  if (Width <= 0 || Height <= 0) throw GIFException(sInvalidImageDimensions);
}

TDIBWriter::~TDIBWriter() {
  if (Committed || FileImage.empty() || std::uncaught_exceptions() > PendingExceptions) return;
  try {
    CommitToBitmap();
  } catch (...) {
    // A destructor cannot report it; callers that need the failure call CommitToBitmap.
  }
}

void TDIBWriter::BuildDIB() {
  const bool indexed = RowFormat == 8;
  const std::size_t tableSize = indexed ? 256 * 4 : 0;
  const std::size_t headerSize = InfoHeaderSize + tableSize;
  Stride = static_cast<std::size_t>(RowStride(static_cast<std::uint64_t>(DIBWidth),
                                               static_cast<unsigned>(RowFormat)));
  const std::uint64_t pixelSize = std::uint64_t{Stride} * static_cast<std::uint64_t>(DIBHeight);
  PixelOffset = FileHeaderSize + headerSize;
  // BMP sizes are 32-bit fields.
  if (pixelSize > 0xFFFFFFFFu - PixelOffset) throw EOutOfMemory(sDIBOutOfMemory);
  try {
    FileImage.assign(PixelOffset + pixelSize, 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(sDIBOutOfMemory);
  }
  std::uint8_t* file = FileImage.data();
  // BITMAPFILEHEADER
  Put16(file + 0, 0x4D42);  // bfType: "BM"
  Put32(file + 2, static_cast<std::uint32_t>(FileImage.size()));
  Put32(file + 6, 0);  // bfReserved1, bfReserved2
  Put32(file + 10, static_cast<std::uint32_t>(PixelOffset));  // bfOffBits
  // BITMAPINFOHEADER; a positive height stores the rows bottom-up.
  std::uint8_t* info = file + FileHeaderSize;
  Put32(info + 0, InfoHeaderSize);
  Put32(info + 4, static_cast<std::uint32_t>(DIBWidth));
  Put32(info + 8, static_cast<std::uint32_t>(DIBHeight));
  Put16(info + 12, 1);  // biPlanes
  Put16(info + 14, static_cast<std::uint32_t>(RowFormat));  // biBitCount
  Put32(info + 16, 0);  // biCompression: BI_RGB
  Put32(info + 20, 0);  // biSizeImage
  Put32(info + 24, 0);  // biXPelsPerMeter
  Put32(info + 28, 0);  // biYPelsPerMeter
  const int entries = std::min(Colors.Count(), 256);
  Put32(info + 32, indexed ? 256 : 0);  // biClrUsed
  Put32(info + 36, indexed ? static_cast<std::uint32_t>(entries) : 0);  // biClrImportant
  // Colour table: blue, green, red, 0 per entry; the entries past the palette stay black.
  std::uint8_t* table = info + InfoHeaderSize;
  for (int i = 0; indexed && i < entries; ++i) {
    const TPaletteEntry& e = Colors[i];
    table[4 * i + 0] = e.peBlue;
    table[4 * i + 1] = e.peGreen;
    table[4 * i + 2] = e.peRed;
  }
}

std::uint8_t* TDIBWriter::RowBits(int Row) {
  if (Committed) throw GIFException(sImageHasNoDIB);
  if (Row < 0 || Row >= DIBHeight) throw EInvalidGraphicOperation(sScanLineOutOfRange);
  if (FileImage.empty()) BuildDIB();
  return FileImage.data() + PixelOffset +
         static_cast<std::size_t>(DIBHeight - 1 - Row) * Stride;
}

void TDIBWriter::CommitToBitmap() {
  if (Committed || FileImage.empty()) return;
  Committed = true;
  std::vector<std::uint8_t> image = std::move(FileImage);
  TByteViewStream stream(image);
  SourceBitmap->LoadFromStream(stream);
}

}  // namespace snapdeck
