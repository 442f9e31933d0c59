// Fuzz target of the whole GIF save path, into memory. The fuzzer's bytes give a size (1 to
// 512 pixels wide, at most 128 pixels in all but for a single row: small images keep it above a
// thousand inputs a second; long index streams, full string tables and clears are the encoder
// target's part), a pixel format (the indexed DIB formats with a colour table of the fuzzer's, the
// true-colour ones, and captures of 32, 16 and 8-bit screens), the settings and the pixels. The
// image is imported and written as the save command does it (or with another palette method,
// dither kind or coding), and giflib decodes the file: every decoded pixel must have the colour
// of the index we wrote, and an indexed source must come out with its own colours. A mismatch
// aborts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GIFEncoder.h"
#include "GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/ScreenDevice.h"
#include "platform/Stream.h"
#include "tests/gif/GifOracle.h"

namespace {

using namespace snapdeck;

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "gif_save: %s\n", What);
  std::abort();
}

// The fuzzer's bytes, read one at a time; past the end they start again (pixels), or give 0
// when there are none.
class TBytesReader {
 public:
  TBytesReader(const std::uint8_t* Data, std::size_t Size) : data_(Data), size_(Size) {}
  std::uint8_t Next() {
    if (size_ == 0) return 0;
    if (pos_ == size_) pos_ = start_;
    return data_[pos_++];
  }
  // From here on, the bytes repeat from this point.
  void MarkStart() { start_ = pos_ == size_ ? 0 : pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
};

// The time of an input grows with its pixels.
constexpr int kMaxPixels = 128;

struct TFormatChoice {
  TPixelFormat Format;
  int DeviceBits;  // for pfDevice
};
constexpr TFormatChoice kFormats[] = {
    {pf1bit, 0},  {pf4bit, 0},  {pf8bit, 0},    {pf15bit, 0},   {pf16bit, 0},
    {pf24bit, 0}, {pf32bit, 0}, {pfDevice, 32}, {pfDevice, 16}, {pfDevice, 8},
};

bool Indexed(TPixelFormat F) {
  return F == pf1bit || F == pf4bit || F == pf8bit;
}

std::unique_ptr<TBitmap> MakeSource(TBytesReader& In, const TFormatChoice& Choice, int Width,
                                    int Height) {
  auto bitmap = std::make_unique<TBitmap>();
  if (Choice.Format != pfDevice) bitmap->SetPixelFormat(Choice.Format);
  bitmap->SetSize(Width, Height);
  if (Indexed(Choice.Format)) {
    const int bits = bitmap->BitsPerPixel();
    const int count = 1 + In.Next() % (1 << bits);
    std::vector<TPaletteEntry> entries(static_cast<std::size_t>(count));
    for (auto& e : entries) e = {In.Next(), In.Next(), In.Next(), 0};
    bitmap->SetPalette(TPalette(std::move(entries)));
  }
  In.MarkStart();
  for (int y = 0; y < Height; ++y) {
    auto row = bitmap->ScanLine(y);
    for (auto& byte : row) byte = In.Next();
  }
  return bitmap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 3) return 0;
  TBytesReader in(Data, Size);
  const std::uint8_t w = in.Next(), h = in.Next(), flags = in.Next();
  const int width = 1 + w + ((flags & 0x01) << 8);
  const int height = 1 + (h + ((flags & 0x02) << 7)) % std::max(1, kMaxPixels / width);
  const TFormatChoice choice = kFormats[(flags >> 2) % 10];
  const bool otherSettings = (flags & 0x80) != 0;
  const std::uint8_t settings = otherSettings ? in.Next() : 0;

  // The screen devices are made once, not for every input.
  static const std::shared_ptr<IScreenDevice> devices[] = {std::make_shared<FakeScreenDevice>(32),
                                                           std::make_shared<FakeScreenDevice>(16),
                                                           std::make_shared<FakeScreenDevice>(8)};
  ScopedScreenDevice device(devices[choice.DeviceBits == 16 ? 1 : choice.DeviceBits == 8 ? 2 : 0]);
  std::unique_ptr<TBitmap> source = MakeSource(in, choice, width, height);
  // An indexed source keeps its colours: what each pixel must decode to. Indices beyond its
  // colour table cannot be written and are refused.
  std::vector<TColor> expected;
  bool beyondTable = false;
  if (Indexed(choice.Format)) {
    const int bits = source->BitsPerPixel();
    const int colours = source->Palette().Count();
    TBitmap rgb;
    rgb.Assign(*source);
    rgb.SetPixelFormat(pf24bit);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = source->ScanLine(y).data();
      const std::uint8_t* bgr = rgb.ScanLine(y).data();
      for (int x = 0; x < width; ++x, bgr += 3) {
        const int index = bits == 8   ? row[x]
                          : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                      : (row[x / 8] >> (7 - x % 8)) & 1;
        beyondTable |= index >= colours;
        expected.push_back(RGB(bgr[2], bgr[1], bgr[0]));
      }
    }
  }

  TGIFImage image;
  image.PaletteMethod = otherSettings ? TPaletteMethod(settings % 10) : pmOctreeSystem;
  image.DitherKind = otherSettings ? TDitherKind((settings / 10) % 7) : dkPlainNearest;
  image.DataCoding = (flags & 0x40) != 0 ? dcRunLength : dcDictionary;
  TMemoryStream stream;
  try {
    image.ImportFrom(source.get());
    image.SaveToStream(stream);
  } catch (const GIFException& e) {
    if (beyondTable && std::string(e.what()) == sColorNotInColorTable) return 0;
    // The import hands the reduction no palette: the given-palette method has nothing to give.
    if (image.PaletteMethod == pmGivenPalette && std::string(e.what()) == kSReductionFailed)
      return 0;
    // Kept true colour fills the frame's table with the colours met: at most 256 fit.
    if (image.PaletteMethod == pmKeepTrueColor && std::string(e.what()) == kSColorTableOverflow)
      return 0;
    std::fprintf(stderr, "%s\n", e.what());
    Fail("the save failed");
  }
  const test::Bytes file = stream.TakeBytes();

  if (image.Frames.Count() != 1) Fail("the import did not give one frame");
  TGIFSubImage& frame = image.Frames[0];
  const test::DecodedFrame decoded = test::DecodeWithGiflib(file);
  if (!decoded.Error.empty()) {
    std::fprintf(stderr, "giflib: %s\n", decoded.Error.c_str());
    Fail("giflib refuses the file");
  }
  if (decoded.Rows.size() != std::size_t(height) || decoded.Rows[0].size() != std::size_t(width))
    Fail("giflib decodes another size");
  if (decoded.Interlaced) Fail("a saved capture is interlaced");
  TGIFColorMap& map = frame.ActiveMap();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* ours = frame.IndexRow(y);
    for (int x = 0; x < width; ++x) {
      const unsigned index = decoded.Rows[std::size_t(y)][std::size_t(x)];
      if (index != ours[x]) Fail("giflib decodes another index than we wrote");
      if (3 * index + 2 >= decoded.ColorMap.size()) Fail("an index beyond the file's colour table");
      const TColor colour = map.ColorAt(int(index));
      const std::uint8_t* rgb = &decoded.ColorMap[3 * index];
      if (GetRValue(colour) != rgb[0] || GetGValue(colour) != rgb[1] || GetBValue(colour) != rgb[2])
        Fail("the file's colour of an index is not the colour we gave it");
      if (!expected.empty() &&
          expected[std::size_t(y) * std::size_t(width) + std::size_t(x)] != colour)
        Fail("an indexed source lost a colour");
    }
  }
  return 0;
}
