// BMP files: the writer of a bitmap's device-independent form at its own depth and the
// reader, which checks every header field against the bytes the stream really holds before
// it allocates anything.

#include "platform/BmpFormat.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Messages.h"

namespace snapdeck {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;

void Put16(std::vector<std::uint8_t>& Out, std::uint32_t V) {
  Out.push_back(std::uint8_t(V));
  Out.push_back(std::uint8_t(V >> 8));
}

void Put32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

std::uint32_t Get16(const std::uint8_t* P) {
  return std::uint32_t(P[0]) | (std::uint32_t(P[1]) << 8);
}
std::uint32_t Get32(const std::uint8_t* P) {
  return Get16(P) | (Get16(P + 2) << 16);
}

[[noreturn]] void Invalid(const char* Reason) {
  throw EInvalidGraphic(FormatText(kBitmapInvalid, {Reason}));
}

// The layout a BMP file of Bits per pixel stores without masks.
TDeviceFormat FileLayout(int Bits) {
  return LayoutOfFormat(PixelFormatOfBits(Bits));
}

bool MasksValid(std::uint32_t R, std::uint32_t G, std::uint32_t B, int Bits) {
  const std::uint64_t limit = Bits == 32 ? 0xFFFFFFFFull : (1ull << Bits) - 1;
  for (std::uint32_t m : {R, G, B}) {
    if (m == 0 || m > limit) return false;
    const std::uint32_t shifted = m >> std::countr_zero(m);
    if ((shifted & (shifted + 1)) != 0) return false;  // not one run of bits
  }
  return (R & G) == 0 && (R & B) == 0 && (G & B) == 0;
}

}  // namespace

void WriteBmp(const TBitmapImage& Image, TStream& Stream) {
  if (Image.Width == 0 || Image.Height == 0) return;
  const int bits = Image.Layout.BitsPerPixel;
  const TDeviceFormat layout = FileLayout(bits);

  // Colour table: at 8 bits or fewer always one, at most 2^bits entries.
  std::vector<TPaletteEntry> table;
  if (bits <= 8) {
    table = EffectiveColorTable(Image).Entries();
    table.resize(std::min(table.size(), std::size_t(1) << bits));
  }
  const auto stride = std::uint64_t(Image.Stride);
  const std::uint64_t imageSize = stride * std::uint64_t(Image.Height);
  const std::uint64_t headerSize = kInfoHeaderSize + 4 * table.size();
  const std::uint64_t fileSize = kFileHeaderSize + headerSize + imageSize;
  if (fileSize > 0xFFFFFFFFull)
    throw EInvalidGraphic(FormatText(kBitmapInvalid, {"too large for a BMP file"}));

  std::vector<std::uint8_t> head;
  head.reserve(std::size_t(kFileHeaderSize + headerSize));
  // BITMAPFILEHEADER
  head.push_back('B');
  head.push_back('M');
  Put32(head, std::uint32_t(fileSize));                      // bfSize
  Put16(head, 0);                                            // bfReserved1
  Put16(head, 0);                                            // bfReserved2
  Put32(head, std::uint32_t(kFileHeaderSize + headerSize));  // bfOffBits
  // BITMAPINFOHEADER
  Put32(head, kInfoHeaderSize);              // biSize
  Put32(head, std::uint32_t(Image.Width));   // biWidth
  Put32(head, std::uint32_t(Image.Height));  // biHeight, positive: bottom row first
  Put16(head, 1);                            // biPlanes
  Put16(head, std::uint32_t(bits));          // biBitCount
  Put32(head, BI_RGB);                       // biCompression
  Put32(head, std::uint32_t(imageSize));     // biSizeImage
  Put32(head, 0);                            // biXPelsPerMeter
  Put32(head, 0);                            // biYPelsPerMeter
  Put32(head, std::uint32_t(table.size()));  // biClrUsed
  Put32(head, 0);                            // biClrImportant
  // RGBQUAD colour table: blue, green, red, reserved.
  for (const TPaletteEntry& e : table) {
    head.push_back(e.peBlue);
    head.push_back(e.peGreen);
    head.push_back(e.peRed);
    head.push_back(0);
  }
  Stream.WriteBuffer(head.data(), std::int64_t(head.size()));

  // Pixel rows, bottom row first; rows whose layout is not the file's are re-encoded (16 bits
  // become 5-5-5 words), and the padding is always zero. At 32 bits the fourth byte of each
  // pixel is written as 0 whatever the bitmap holds there (an X server leaves other values in
  // it): decoders that take it for alpha would read a picture that is partly transparent.
  const bool raw = bits <= 8 || Image.Layout == layout;
  const bool clearFourthByte = bits == 32;
  const std::size_t used = std::size_t((std::uint64_t(Image.Width) * std::uint64_t(bits) + 7) / 8);
  if (raw && !clearFourthByte && used == Image.Stride &&
      std::uint64_t(Image.Width) * std::uint64_t(bits) % 8 == 0) {
    // Rows without padding or unused bits are the file's rows as they are: they go out from the
    // bitmap's memory, bottom row first, with no copy.
    std::vector<std::span<const std::uint8_t>> rows;
    rows.reserve(std::size_t(Image.Height));
    for (int y = Image.Height - 1; y >= 0; --y) rows.emplace_back(Image.Row(y), Image.Stride);
    Stream.WriteBuffers(rows);
    return;
  }
  const std::size_t rowsPerChunk =
      std::max<std::size_t>(1, (std::size_t{256} * 1024) / Image.Stride);
  std::vector<std::uint8_t> chunk(rowsPerChunk * Image.Stride);
  std::vector<std::uint8_t> bgr(raw ? 0 : std::size_t(Image.Width) * 3);
  TRowEncoder encoder(layout, TPalette());
  const TPalette noTable;
  int y = Image.Height - 1;
  while (y >= 0) {
    std::size_t rows = 0;
    std::fill(chunk.begin(), chunk.end(), 0);
    for (; rows < rowsPerChunk && y >= 0; ++rows, --y) {
      std::uint8_t* out = chunk.data() + rows * Image.Stride;
      if (raw) {
        std::memcpy(out, Image.Row(y), used);
        const int rest = int((std::uint64_t(Image.Width) * std::uint64_t(bits)) % 8);
        if (rest != 0) out[used - 1] = std::uint8_t(out[used - 1] & (0xFF00 >> rest));
        if (clearFourthByte)
          for (std::size_t at = 3; at < used; at += 4) out[at] = 0;
      } else {
        DecodeRowBGR(Image, noTable, y, bgr.data());
        encoder.Encode(bgr.data(), Image.Width, out);
      }
    }
    Stream.WriteBuffer(chunk.data(), std::int64_t(rows * Image.Stride));
  }
}

TBitmapImage ReadBmp(TStream& Stream) {
  const std::int64_t start = Stream.Position();
  const std::int64_t avail = Stream.Size() - start;
  if (avail <= 0) {
    TBitmapImage empty;
    empty.Layout = ScreenDevice().Format();
    return empty;
  }
  const auto read = [&](void* Buffer, std::int64_t Count) {
    if (Stream.Read(Buffer, Count) != Count) Invalid("the file is truncated");
  };

  std::uint8_t fileHeader[kFileHeaderSize + 4];
  if (avail < std::int64_t(sizeof fileHeader)) Invalid("the file is truncated");
  read(fileHeader, sizeof fileHeader);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Invalid("the signature is not BM");
  const std::uint32_t offBits = Get32(fileHeader + 10);
  const std::uint32_t headerSize = Get32(fileHeader + 14);
  if (headerSize < kInfoHeaderSize) Invalid("the header is not a BITMAPINFOHEADER");
  if (std::int64_t(kFileHeaderSize) + headerSize > avail) Invalid("the file is truncated");

  std::vector<std::uint8_t> info(headerSize);
  std::memcpy(info.data(), fileHeader + 14, 4);
  read(info.data() + 4, headerSize - 4);
  const auto width = std::int32_t(Get32(&info[4]));
  const auto height = std::int32_t(Get32(&info[8]));
  const std::uint32_t planes = Get16(&info[12]);
  const int bits = int(Get16(&info[14]));
  const std::uint32_t compression = Get32(&info[16]);
  const std::uint32_t colorsUsed = Get32(&info[32]);

  if (planes != 1) Invalid("the number of planes is not 1");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    Invalid("the bits per pixel are not 1, 4, 8, 16, 24 or 32");
  if (width <= 0 || width > kMaxBmpSide || height == 0 || height == INT32_MIN)
    Invalid("the size is out of range");
  const bool topDown = height < 0;
  const int rows = topDown ? -height : height;
  if (rows > kMaxBmpSide) Invalid("the size is out of range");

  TDeviceFormat layout = FileLayout(bits);
  std::uint64_t maskBytes = 0;
  if (compression == BI_BITFIELDS && (bits == 16 || bits == 32)) {
    std::uint8_t masks[12];
    if (headerSize >= kInfoHeaderSize + 12) {
      std::memcpy(masks, &info[kInfoHeaderSize], 12);
    } else {
      maskBytes = 12;
      read(masks, 12);
    }
    layout.RedMask = Get32(masks);
    layout.GreenMask = Get32(masks + 4);
    layout.BlueMask = Get32(masks + 8);
    if (!MasksValid(layout.RedMask, layout.GreenMask, layout.BlueMask, bits))
      Invalid("the colour masks are not valid");
  } else if (compression != BI_RGB) {
    Invalid("compressed files are not supported");
  }

  // Colour table: declared entries, or 2^bits when none are declared.
  // A true-colour file may carry a table for palette displays; it is skipped.
  std::uint64_t entries = colorsUsed;
  if (bits <= 8) {
    if (entries == 0) entries = 1u << bits;
    if (entries > (1u << bits)) Invalid("the colour table is larger than the bits per pixel allow");
  }
  const std::uint64_t tableStart = kFileHeaderSize + headerSize + maskBytes;
  const std::uint64_t tableEnd = tableStart + 4 * entries;
  if (tableEnd > std::uint64_t(avail)) Invalid("the file is truncated");
  std::vector<std::uint8_t> quads(bits <= 8 ? std::size_t(4 * entries) : 0);
  read(quads.data(), std::int64_t(quads.size()));

  const std::uint64_t pixelStart = offBits != 0 ? offBits : tableEnd;
  if (pixelStart < tableEnd) Invalid("the pixel data overlap the headers");
  const std::uint64_t stride = RowStride(std::uint64_t(width), unsigned(bits));
  const std::uint64_t room =
      pixelStart <= std::uint64_t(avail) ? std::uint64_t(avail) - pixelStart : 0;
  if (rows != 0 && stride > room / std::uint64_t(rows)) Invalid("the file is truncated");

  TBitmapImage image;
  image.HandleType = bmDIB;
  image.Format = FormatOfLayout(layout);
  AllocatePixels(image, width, rows, layout);
  if (bits <= 8) {
    std::vector<TPaletteEntry> palette(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < palette.size(); ++i)
      palette[i] = {quads[4 * i + 2], quads[4 * i + 1], quads[4 * i], 0};
    image.Palette = TPalette(std::move(palette));
  }
  Stream.SetPosition(start + std::int64_t(pixelStart));
  if (rows != 0 && stride != 0) {
    for (int r = 0; r < rows; ++r)
      read(image.Row(topDown ? r : rows - 1 - r), std::int64_t(stride));
  }
  if (bits <= 8 && entries < (1u << bits) && !AllIndicesBelow(image, std::uint32_t(entries)))
    Invalid("a colour index is beyond the colour table");
  return image;
}

}  // namespace snapdeck
