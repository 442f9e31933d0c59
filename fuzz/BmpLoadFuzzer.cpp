// Fuzz target of the platform's BMP stream loader. Any input either loads or raises the
// loader's EInvalidGraphic and leaves the bitmap as it was. What loads must survive the
// conversion to 24 bits, and saving it and loading that file again must give the same pixels
// (16-bit pixels after their reduction to the 5-5-5 words the writer stores).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace {

using namespace snapdeck;

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "bmp_load: %s\n", What);
  std::abort();
}

void LoadBytes(TBitmap& Bitmap, const std::uint8_t* Data, std::size_t Size) {
  TMemoryStream stream;
  stream.WriteBuffer(Data, std::int64_t(Size));
  stream.SetPosition(0);
  Bitmap.LoadFromStream(stream);
}

bool SamePixels(TBitmap& A, TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  A.SetPixelFormat(pf24bit);
  B.SetPixelFormat(pf24bit);
  const std::size_t used = std::size_t(A.Width()) * 3;
  for (int y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(y).data(), B.ScanLine(y).data(), used) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(1, 1);
  bitmap.ScanLine(0)[1] = 0x5A;
  try {
    LoadBytes(bitmap, Data, Size);
  } catch (const EInvalidGraphic&) {
    if (bitmap.Width() != 1 || bitmap.Height() != 1 || bitmap.PixelFormat() != pf24bit ||
        bitmap.ScanLine(0)[1] != 0x5A)
      Fail("a refused file changed the bitmap");
    return 0;
  }

  // The writer stores 16-bit pixels as 5-5-5 words; other 16-bit layouts lose bits there.
  if (bitmap.BitsPerPixel() == 16) bitmap.SetPixelFormat(pf15bit);
  TMemoryStream saved;
  bitmap.SaveToStream(saved);
  TBitmap again;
  saved.SetPosition(0);
  try {
    again.LoadFromStream(saved);
  } catch (const EInvalidGraphic&) {
    Fail("the loader refuses what the writer wrote");
  }
  if (bitmap.Empty()) {
    if (!again.Empty()) Fail("an empty bitmap saved and loaded again is not empty");
    return 0;
  }
  if (!SamePixels(bitmap, again)) Fail("saving and loading again changed the pixels");
  return 0;
}
