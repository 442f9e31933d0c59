// Reading the converter's input. Every size is checked against the bytes that are really
// there before anything is allocated, so a lying header gives a message and not a crash.

#include "tools/ConvertInput.h"

#include <cctype>
#include <string>

#include "platform/Exception.h"
#include "platform/ScreenDevice.h"
#include "platform/Stream.h"
#include "tools/PixelRows.h"

namespace snapdeck {

namespace {

[[noreturn]] void Invalid(const std::string& reason) {
  throw EInvalidGraphic(reason);
}

// A netpbm header number: whitespace and "#" comments before it, decimal digits.
std::uint64_t ReadHeaderNumber(std::span<const std::uint8_t> bytes, std::size_t& pos,
                               const char* what) {
  for (;;) {
    while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
    if (pos < bytes.size() && bytes[pos] == '#') {
      while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
      continue;
    }
    break;
  }
  if (pos >= bytes.size()) Invalid(std::string("truncated PPM header: no ") + what);
  if (!std::isdigit(bytes[pos]))
    Invalid(std::string("bad PPM header: ") + what + " is not a number");
  std::uint64_t value = 0;
  while (pos < bytes.size() && std::isdigit(bytes[pos])) {
    value = value * 10 + (bytes[pos++] - '0');
    if (value > 0xFFFFFFFFu) Invalid(std::string("bad PPM header: ") + what + " is too large");
  }
  return value;
}

void CheckSide(std::uint64_t side, const char* what) {
  if (side == 0) Invalid(std::string("the ") + what + " is 0");
  if (side > kMaxInputSide) {
    Invalid(std::string("the ") + what + " " + std::to_string(side) + " is over " +
            std::to_string(kMaxInputSide));
  }
}

struct TPpmHeader {
  int Width = 0;
  int Height = 0;
  std::size_t PixelsAt = 0;  // offset of the first pixel byte
};

TPpmHeader ReadPpmHeader(std::span<const std::uint8_t> bytes) {
  std::size_t pos = 2;
  if (pos >= bytes.size()) Invalid("truncated PPM header: no width");
  if (!std::isspace(bytes[pos]) && bytes[pos] != '#')
    Invalid("bad PPM header: no whitespace after P6");
  const std::uint64_t width = ReadHeaderNumber(bytes, pos, "width");
  const std::uint64_t height = ReadHeaderNumber(bytes, pos, "height");
  const std::uint64_t maxval = ReadHeaderNumber(bytes, pos, "maxval");
  if (maxval != 255)
    Invalid("PPM maxval " + std::to_string(maxval) + " is not supported (only 255)");
  CheckSide(width, "width");
  CheckSide(height, "height");
  if (pos >= bytes.size() || !std::isspace(bytes[pos])) Invalid("truncated PPM header");
  ++pos;
  const std::uint64_t need = width * height * 3;
  if (bytes.size() - pos < need) {
    Invalid("truncated PPM: " + std::to_string(bytes.size() - pos) + " bytes of pixels, " +
            std::to_string(need) + " expected");
  }
  return {static_cast<int>(width), static_cast<int>(height), pos};
}

// Bytes a pixel of a layout that can be filled straight from 8-bit channels: 4 for 32-bit
// blue, green, red, unused words, 3 for 24-bit blue, green, red; 0 for any other.
int DirectBytesPerPixel(const TDeviceFormat& format) {
  const bool bgr =
      format.RedMask == 0xFF0000 && format.GreenMask == 0x00FF00 && format.BlueMask == 0x0000FF;
  if (format.HasPalette || !bgr) return 0;
  return format.BitsPerPixel == 32 ? 4 : format.BitsPerPixel == 24 ? 3 : 0;
}

// Fills Bitmap, already sized, from rows of 3 bytes a pixel (InputRow(y) gives row y): red
// first when RedFirst, otherwise blue first. The bitmap has Step (3 or 4) bytes a pixel.
template <typename TInputRow>
void FillRows(TBitmap& bitmap, const TInputRow& inputRow, bool redFirst, int step) {
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  for (int y = 0; y < height; ++y)
    WidenRow(inputRow(y), bitmap.ScanLine(y).data(), width, redFirst, step);
}

// Row y of a PPM's pixels.
auto PpmRows(std::span<const std::uint8_t> bytes, const TPpmHeader& header) {
  return [first = bytes.data() + header.PixelsAt, stride = std::size_t(header.Width) * 3](int y) {
    return first + std::size_t(y) * stride;
  };
}

std::unique_ptr<TBitmap> ReadPpm(std::span<const std::uint8_t> bytes) {
  const TPpmHeader header = ReadPpmHeader(bytes);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(header.Width, header.Height);
  FillRows(*bitmap, PpmRows(bytes, header), true, 3);
  return bitmap;
}

std::int32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
                                   (std::uint32_t{b[at + 2]} << 16) |
                                   (std::uint32_t{b[at + 3]} << 24));
}

std::unique_ptr<TBitmap> ReadBmpFile(std::span<const std::uint8_t> bytes) {
  // The info header's size first: the old 12-byte BITMAPCOREHEADER keeps 16-bit sides where
  // a BITMAPINFOHEADER has its width, so its fields would read as a nonsense size.
  if (bytes.size() >= 18) {
    const std::int32_t headerSize = Le32(bytes, 14);
    if (headerSize >= 0 && headerSize < 40) {
      Invalid("a BMP header of " + std::to_string(headerSize) +
              " bytes is not supported (only BITMAPINFOHEADER, 40 bytes, and its successors)");
    }
  }
  // Info header width and height (negative: rows stored top-down), checked before the
  // bitmap reads the file.
  if (bytes.size() >= 26) {
    const std::int64_t width = Le32(bytes, 18);
    const std::int64_t height = Le32(bytes, 22);
    CheckSide(static_cast<std::uint64_t>(width < 0 ? -width : width), "width");
    CheckSide(static_cast<std::uint64_t>(height < 0 ? -height : height), "height");
  }
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromStream(stream);
  return bitmap;
}

}  // namespace

std::unique_ptr<TBitmap> ReadInputImage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ReadBmpFile(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '6') return ReadPpm(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') {
    Invalid(std::string("PPM type P") + static_cast<char>(bytes[1]) +
            " is not supported (only binary P6)");
  }
  Invalid("not a BMP or binary PPM file");
}

void MakeCaptureOf(TBitmap& bitmap, int bits) {
  // Through 24 bits without a palette, so that an indexed input takes the device's colours.
  bitmap.SetPixelFormat(pf24bit);
  bitmap.ReleasePalette();
  ScopedScreenDevice device(std::make_shared<FakeScreenDevice>(bits));
  const int step = DirectBytesPerPixel(ScreenDevice().Format());
  if (step == 0 || bitmap.Empty()) {
    bitmap.SetPixelFormat(pfDevice);
    return;
  }
  // Blue, green, red bytes go into the device's words as they are.
  TBitmap capture;
  capture.SetSize(bitmap.Width(), bitmap.Height());
  const TBitmap& source = bitmap;
  FillRows(
      capture, [&source](int y) { return source.ScanLine(y).data(); }, false, step);
  bitmap.Assign(capture);
}

std::unique_ptr<TBitmap> ReadCapture(std::span<const std::uint8_t> bytes, int bits) {
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '6') {
    ScopedScreenDevice device(std::make_shared<FakeScreenDevice>(bits));
    const int step = DirectBytesPerPixel(ScreenDevice().Format());
    if (step != 0) {
      const TPpmHeader header = ReadPpmHeader(bytes);
      auto capture = std::make_unique<TBitmap>();
      capture->SetSize(header.Width, header.Height);
      FillRows(*capture, PpmRows(bytes, header), true, step);
      return capture;
    }
  }
  std::unique_ptr<TBitmap> bitmap = ReadInputImage(bytes);
  MakeCaptureOf(*bitmap, bits);
  return bitmap;
}

}  // namespace snapdeck
