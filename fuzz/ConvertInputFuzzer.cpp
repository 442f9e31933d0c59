// Fuzz target of snapdeck-convert's reader of BMP and PPM files. Any input is either read or
// refused with EInvalidGraphic; what is read has sides of 1 to 65,535 and becomes a capture of
// the test screen at the depth the input's length picks (32, 24, 16 or 8 bits), so the
// conversion to each device format runs on the pixels read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/Exception.h"
#include "tools/ConvertInput.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "convert_input: %s\n", What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace snapdeck;
  std::unique_ptr<TBitmap> bitmap;
  try {
    bitmap = ReadInputImage(std::span<const std::uint8_t>(Data, Size));
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  if (!bitmap) Fail("no bitmap and no error");
  if (bitmap->Width() < 1 || bitmap->Height() < 1 || bitmap->Width() > kMaxInputSide ||
      bitmap->Height() > kMaxInputSide)
    Fail("a bitmap of a size the tool refuses");
  constexpr int kDepths[] = {32, 24, 16, 8};
  const int bits = kDepths[Size % 4];
  MakeCaptureOf(*bitmap, bits);
  if (bitmap->PixelFormat() != pfDevice || bitmap->BitsPerPixel() != bits)
    Fail("the capture has the wrong format");
  for (int y = 0; y < bitmap->Height(); ++y) (void)bitmap->ScanLine(y);
  return 0;
}
