// Fuzz target of the PNG writer, into memory. The fuzzer's bytes give a size (at most 1,024
// pixels), a pixel format (the indexed DIB formats with a colour table of the fuzzer's, the
// true-colour ones, and captures of 32, 16 and 8-bit screens), a compression level, a filter
// (or the writer's own choice per row) and the pixels. libpng decodes the file to RGB: every
// pixel must equal the source's own 24-bit conversion. A writer that refuses the image must
// say so with an exception; a mismatch or a file libpng refuses aborts.

#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/ScreenDevice.h"
#include "save/PNGWriter.h"

namespace {

using namespace snapdeck;

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "png_save: %s\n", What);
  std::abort();
}

constexpr int kMaxPixels = 1024;

// The fuzzer's bytes, read one at a time; past the end they start again, or give 0 when there
// are none.
class TBytes {
 public:
  TBytes(const std::uint8_t* Data, std::size_t Size) : data_(Data), size_(Size) {}
  std::uint8_t Next() {
    if (size_ == 0) return 0;
    if (pos_ == size_) pos_ = 0;
    return data_[pos_++];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

struct TFormatChoice {
  TPixelFormat Format;
  int DeviceBits;  // for pfDevice
};
constexpr TFormatChoice kFormats[] = {
    {pf1bit, 0},  {pf4bit, 0},  {pf8bit, 0},    {pf15bit, 0},   {pf16bit, 0},
    {pf24bit, 0}, {pf32bit, 0}, {pfDevice, 32}, {pfDevice, 16}, {pfDevice, 8},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 4) return 0;
  TBytes in(Data, Size);
  const std::uint8_t w = in.Next(), h = in.Next(), flags = in.Next(), coding = in.Next();
  const int width = 1 + w;
  const int height = 1 + h % std::max(1, kMaxPixels / width);
  const TFormatChoice choice = kFormats[flags % 10];
  TPNGOptions options;
  options.Level = coding % 13;                   // 0: the coder chosen for each run of rows
  options.ForcedFilter = (coding >> 4) % 6 - 1;  // -1: the writer's choice

  static const std::shared_ptr<IScreenDevice> devices[] = {std::make_shared<FakeScreenDevice>(32),
                                                           std::make_shared<FakeScreenDevice>(16),
                                                           std::make_shared<FakeScreenDevice>(8)};
  ScopedScreenDevice device(devices[choice.DeviceBits == 16 ? 1 : choice.DeviceBits == 8 ? 2 : 0]);
  TBitmap source;
  if (choice.Format != pfDevice) source.SetPixelFormat(choice.Format);
  source.SetSize(width, height);
  if (choice.Format == pf1bit || choice.Format == pf4bit || choice.Format == pf8bit) {
    const int count = 1 + in.Next() % (1 << source.BitsPerPixel());
    std::vector<TPaletteEntry> entries(static_cast<std::size_t>(count));
    for (auto& e : entries) e = {in.Next(), in.Next(), in.Next(), 0};
    source.SetPalette(TPalette(std::move(entries)));
  }
  for (int y = 0; y < height; ++y)
    for (auto& byte : source.ScanLine(y)) byte = in.Next();

  std::vector<std::uint8_t> file;
  try {
    file = EncodePNG(source, options);
  } catch (const Exception&) {
    return 0;  // a refusal, said as the writer says it
  }

  TBitmap expected;
  expected.Assign(source);
  expected.SetPixelFormat(pf24bit);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
    std::fprintf(stderr, "libpng: %s\n", image.message);
    Fail("libpng refuses the file");
  }
  if (int(image.width) != width || int(image.height) != height) {
    png_image_free(&image);
    Fail("libpng reads another size");
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "libpng: %s\n", image.message);
    Fail("libpng cannot decode the file");
  }
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* bgr = expected.ScanLine(y).data();
    const std::uint8_t* got = rgb.data() + std::size_t(y) * std::size_t(width) * 3;
    for (int x = 0; x < width; ++x, bgr += 3, got += 3) {
      if (got[0] != bgr[2] || got[1] != bgr[1] || got[2] != bgr[0])
        Fail("a decoded pixel differs from the source");
    }
  }
  return 0;
}
