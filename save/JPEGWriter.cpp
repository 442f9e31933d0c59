// From a bitmap's rows to the compressor's red, green, blue rows, and from the compressed
// stream to the file.

#include "save/JPEGWriter.h"

#include <vector>

#include "platform/FileStream.h"

namespace snapdeck {

namespace {

// The rows of a bitmap of 3 or 4 bytes a pixel stored blue, green, red (and unused), as the
// compressor's row source. Row pointers are taken before the compression starts, so that the
// row function only reads memory.
struct TBgrRows {
  std::vector<const std::uint8_t*> Rows;
  int Width = 0;
  int BytesPerPixel = 3;
};

void CopyBgrRow(const void* context, int y, std::uint8_t* out) noexcept {
  const auto& source = *static_cast<const TBgrRows*>(context);
  const std::uint8_t* in = source.Rows[static_cast<std::size_t>(y)];
  const int step = source.BytesPerPixel;
  for (int x = 0; x < source.Width; ++x, in += step, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

// True when the pixels are stored as blue, green, red bytes, with an unused fourth at 32 bits.
bool IsBgrLayout(const TDeviceFormat& layout) {
  const bool bgrMasks = layout.RedMask == 0xFF0000 && layout.GreenMask == 0x00FF00 && layout.BlueMask == 0x0000FF;
  return !layout.HasPalette && bgrMasks && (layout.BitsPerPixel == 24 || layout.BitsPerPixel == 32);
}

TJPEGData CompressBgr(const TBitmap& bitmap) {
  TBgrRows rows;
  rows.Width = bitmap.Width();
  rows.BytesPerPixel = bitmap.PixelLayout().BitsPerPixel / 8;
  rows.Rows.reserve(static_cast<std::size_t>(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) rows.Rows.push_back(bitmap.ScanLine(y).data());
  return CompressJPEG({bitmap.Width(), bitmap.Height(), CopyBgrRow, &rows});
}

}  // namespace

TJPEGData CompressBitmapJPEG(const TBitmap& bitmap) {
  if (bitmap.Empty()) return {};
  if (IsBgrLayout(bitmap.PixelLayout())) return CompressBgr(bitmap);
  // Other formats: the platform converts a private copy to 24 bits.
  TBitmap copy;
  copy.Assign(bitmap);
  copy.SetPixelFormat(pf24bit);
  return CompressBgr(copy);
}

void SaveJPG(TPicture& picture, const std::string& fileName) {
  TBitmap& bitmap = picture.Bitmap();
  WriteFileSafely(fileName, [&bitmap](TStream& file) {
    const TJPEGData data = CompressBitmapJPEG(bitmap);
    file.WriteBuffer(data.Bytes.get(), static_cast<std::int64_t>(data.Size));
  });
}

}  // namespace snapdeck
