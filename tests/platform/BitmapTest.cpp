// Bitmap size, format and handle kind, rows, sharing and the in-place format conversions.

#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "platform/Stream.h"

namespace snapdeck {
namespace {

TEST(Bitmap, NewBitmapIsAnEmptyDeviceBitmap) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  EXPECT_EQ(b.HandleType(), bmDDB);
  b.SetWidth(3);
  EXPECT_TRUE(b.Empty());
  b.SetHeight(2);
  EXPECT_FALSE(b.Empty());
  EXPECT_EQ(b.BitsPerPixel(), 32);
  EXPECT_EQ(b.RowStride(), 12u);
}

TEST(Bitmap, BmpRoundTripAt24Bits) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 2);
  auto row = b.ScanLine(0);
  row[0] = 1;
  row[1] = 2;
  row[2] = 3;
  TMemoryStream s;
  b.SaveToStream(s);
  EXPECT_EQ(s.Size(), 54 + 2 * 8);
  s.SetPosition(0);
  TBitmap c;
  c.LoadFromStream(s);
  EXPECT_EQ(c.PixelFormat(), pf24bit);
  EXPECT_EQ(c.Pixel(0, 0), RGB(3, 2, 1));
}

}  // namespace
}  // namespace snapdeck
