// The BMP loader against hostile files: every one is refused with the loader's
// EInvalidGraphic, leaves the bitmap as it was, and is refused before anything of the size
// its header claims has been allocated.

#include <gtest/gtest.h>

#include <string>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/HostileImages.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;

TEST(BmpHostileInput, EveryCaseIsRefusedWithoutAllocatingOnTheHeadersWord) {
  for (const THostileImage& c : HostileImages()) {
    if (!c.Bmp) continue;
    SCOPED_TRACE(c.Name);
    TMemoryStream stream;
    stream.WriteBuffer(c.Bytes.data(), std::int64_t(c.Bytes.size()));
    stream.SetPosition(0);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(2, 2);
    bitmap.ScanLine(1)[0] = 0x77;
    std::size_t largest = 0;
    try {
      TAllocationWatch watch;
      try {
        bitmap.LoadFromStream(stream);
      } catch (...) {
        largest = watch.Largest();
        throw;
      }
      ADD_FAILURE() << "loaded as " << bitmap.Width() << " x " << bitmap.Height();
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Bitmap image is not valid: ", 0), 0u) << e.what();
    }
    EXPECT_LE(largest, 1024 + 2 * c.Bytes.size());
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_TRUE(bitmap.Width() == 2 && bitmap.Height() == 2 && bitmap.ScanLine(1)[0] == 0x77)
        << "a refused file changed the bitmap";
  }
}

}  // namespace
}  // namespace snapdeck
