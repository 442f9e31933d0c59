// From a bitmap's rows to the compressor, which reads blue, green, red pixels as they are
// stored, and from the compressed stream to the file.

#include "save/JPEGWriter.h"

#include <vector>

#include "platform/FileStream.h"
#include "save/BgrLayout.h"

namespace snapdeck {

namespace {

// The rows of a bitmap as the compressor's row source. Row pointers are taken before the
// compression starts, so that the row function only reads memory.
const std::uint8_t* BitmapRow(const void* context, int y) noexcept {
  return static_cast<const std::vector<const std::uint8_t*>*>(context)->operator[](
      static_cast<std::size_t>(y));
}

TJPEGData CompressBgr(const TBitmap& bitmap) {
  std::vector<const std::uint8_t*> rows;
  rows.reserve(static_cast<std::size_t>(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) rows.push_back(bitmap.ScanLine(y).data());
  const TJPEGPixels pixels = bitmap.PixelLayout().BitsPerPixel == 32 ? jpBGRX : jpBGR;
  return CompressJPEG({bitmap.Width(), bitmap.Height(), pixels, BitmapRow, &rows});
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
