// Bitmap size, format and handle kind, rows, sharing, transparency and sizes too large to hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "tests/support/ExceptionText.h"

namespace snapdeck {
namespace {

std::shared_ptr<IScreenDevice> Fake(int Bits) {
  return std::make_shared<FakeScreenDevice>(Bits);
}

TEST(Bitmap, NewBitmapSizedTakesTheScreenFormat) {
  for (int bits : {32, 24, 16, 8}) {
    ScopedScreenDevice screen(Fake(bits));
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    EXPECT_EQ(b.HandleType(), bmDDB);
    b.SetWidth(5);
    EXPECT_TRUE(b.Empty()) << "a bitmap with height 0 is empty";
    b.SetHeight(2);
    EXPECT_FALSE(b.Empty());
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    EXPECT_EQ(b.BitsPerPixel(), bits);
    EXPECT_EQ(b.PixelLayout(), FakeScreenDevice(bits).Format());
    EXPECT_EQ(b.RowStride(), (5u * unsigned(bits) + 31) / 32 * 4);
    for (int y = 0; y < 2; ++y)
      for (std::uint8_t v : b.ScanLine(y)) ASSERT_EQ(v, 0);
  }
}

TEST(Bitmap, DeviceIndependentBitmapKeepsItsFormatWhenResized) {
  ScopedScreenDevice screen(Fake(32));
  TBitmap b;
  b.SetSize(4, 4);
  b.SetPixelFormat(pf24bit);
  b.SetSize(7, 3);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(b.HandleType(), bmDIB);
  EXPECT_EQ(b.BitsPerPixel(), 24);
  EXPECT_EQ(b.RowStride(), 24u);
}

TEST(Bitmap, ResizingKeepsTheSharedAreaAndClearsTheRest) {
  TBitmap b;
  b.SetPixelFormat(pf4bit);
  b.SetSize(3, 2);
  b.ScanLine(0)[0] = 0x12;
  b.ScanLine(0)[1] = 0x3F;  // the low half is outside the bitmap
  b.ScanLine(1)[0] = 0x45;
  b.SetSize(4, 1);
  EXPECT_EQ(b.ScanLine(0)[0], 0x12);
  EXPECT_EQ(b.ScanLine(0)[1], 0x30) << "no pixel of the old padding comes back";
  b.SetSize(4, 2);
  EXPECT_EQ(b.ScanLine(1)[0], 0x00);
}

TEST(Bitmap, DeviceBitmapFollowsTheScreenWhenSizedAgain) {
  auto screen = std::make_unique<ScopedScreenDevice>(Fake(32));
  TBitmap b;
  b.SetSize(2, 1);
  b.ScanLine(0)[0] = 0x10;  // blue of pixel 0
  b.ScanLine(0)[2] = 0xF0;  // red
  screen.reset();
  screen = std::make_unique<ScopedScreenDevice>(Fake(24));
  b.SetSize(2, 1);
  EXPECT_EQ(b.BitsPerPixel(), 24);
  EXPECT_EQ(b.Pixel(0, 0), RGB(0xF0, 0, 0x10));
}

TEST(Bitmap, ScanLineIsBoundsChecked) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  EXPECT_THROW_TEXT(b.ScanLine(0), EInvalidGraphicOperation, kScanLineRange);
  b.SetSize(3, 2);
  EXPECT_EQ(b.ScanLine(1).size(), 4u);
  EXPECT_THROW_TEXT(b.ScanLine(2), EInvalidGraphicOperation, kScanLineRange);
  EXPECT_THROW_TEXT(b.ScanLine(-1), EInvalidGraphicOperation, kScanLineRange);
  const TBitmap& c = b;
  EXPECT_THROW_TEXT(c.ScanLine(2), EInvalidGraphicOperation, kScanLineRange);
}

TEST(Bitmap, AssignSharesPixelsUntilOneSideChanges) {
  TBitmap a;
  a.SetPixelFormat(pf8bit);
  a.SetSize(2, 2);
  a.SetPalette(TPalette(std::vector<TPaletteEntry>{{1, 2, 3, 0}, {4, 5, 6, 0}}));
  a.ScanLine(0)[0] = 1;
  TBitmap b;
  b.Assign(a);
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  EXPECT_EQ(b.Palette(), a.Palette());
  EXPECT_EQ(std::as_const(b).ScanLine(0).data(), std::as_const(a).ScanLine(0).data())
      << "pixels are shared";
  b.ScanLine(0)[1] = 1;
  EXPECT_EQ(a.ScanLine(0)[1], 0) << "a change of the copy leaves the source alone";
  a.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  EXPECT_EQ(b.Pixel(1, 0), RGB(4, 5, 6));

  b.ImportFrom(nullptr);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.PixelFormat(), pfDevice);
}

// Pixel memory made outside the bitmap; Released tells when the last holder let it go.
class TTestMemory : public TPixelMemory {
 public:
  TTestMemory(std::size_t Size, bool& Released) : bytes_(Size, 0x77), released_(Released) {}
  ~TTestMemory() override { released_ = true; }
  std::uint8_t* Data() override { return bytes_.data(); }
  std::size_t Size() const override { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
  bool& released_;
};

TEST(Bitmap, PixelsInMemoryMadeElsewhere) {
  ScopedScreenDevice screen(Fake(32));
  TBitmap a;
  a.SetSize(3, 2);
  bool released = false;
  auto memory = std::make_shared<TTestMemory>(3 * 4 * 2, released);
  TPixelMemory* const raw = memory.get();
  EXPECT_THROW_TEXT(a.SetPixelMemory(std::make_shared<TTestMemory>(23, released)),
                    EInvalidGraphicOperation, kPixelMemoryTooSmall);
  EXPECT_EQ(a.ExclusivePixelMemory(), nullptr) << "too small: nothing changed";
  released = false;
  a.SetPixelMemory(std::move(memory));
  EXPECT_EQ(a.ExclusivePixelMemory(), raw);
  EXPECT_EQ(a.ScanLine(1).data(), raw->Data() + 12) << "rows are the memory's bytes";
  EXPECT_EQ(a.Pixel(2, 1), RGB(0x77, 0x77, 0x77));
  EXPECT_EQ(a.PixelFormat(), pfDevice);

  // Shared: neither side may write there; the first to change gets pixels of its own.
  TBitmap b;
  b.Assign(a);
  EXPECT_EQ(a.ExclusivePixelMemory(), nullptr);
  EXPECT_EQ(b.ExclusivePixelMemory(), nullptr);
  b.ScanLine(0)[0] = 0x01;
  EXPECT_EQ(raw->Data()[0], 0x77) << "the copy went to memory of its own";
  EXPECT_EQ(b.Pixel(0, 0), RGB(0x77, 0x77, 0x01));
  EXPECT_EQ(a.ExclusivePixelMemory(), raw);

  // Converted, resized or given new pixels: the memory is let go, the pixels stay right.
  b.Assign(a);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.Pixel(1, 1), RGB(0x77, 0x77, 0x77));
  a.SetHandleType(bmDIB);
  EXPECT_EQ(a.ExclusivePixelMemory(), raw) << "the same bytes, now device-independent";
  a.SetSize(4, 2);
  EXPECT_TRUE(released);
  EXPECT_EQ(a.Pixel(2, 1), RGB(0x77, 0x77, 0x77));
  EXPECT_EQ(a.Pixel(3, 1), RGB(0, 0, 0));
  EXPECT_EQ(a.ExclusivePixelMemory(), nullptr);
}

// 32-bit pixels that no other bitmap shares become 24-bit rows in their own bytes, front to back:
// every width of row padding, rows of whole blocks of 16 and with a rest, in the bitmap's own
// memory and in memory made elsewhere; a bitmap that shares them keeps its 32-bit pixels.
// Writes Colour(x, y) into every pixel of a 32-bit bitmap, with a set unused byte.
template <class ColourFn>
void FillBGRX(TBitmap& B, ColourFn&& Colour) {
  for (int y = 0; y < B.Height(); ++y) {
    std::uint8_t* row = B.ScanLine(y).data();
    for (int x = 0; x < B.Width(); ++x) {
      const TColor c = Colour(x, y);
      row[4 * x] = GetBValue(c);
      row[4 * x + 1] = GetGValue(c);
      row[4 * x + 2] = GetRValue(c);
      row[4 * x + 3] = 0xEE;
    }
  }
}

TEST(Bitmap, ThirtyTwoToTwentyFourBitsInTheSameBytes) {
  ScopedScreenDevice screen(Fake(32));
  const auto colour = [](int X, int Y) { return RGB(X * 40 + 1, Y * 50 + 2, X * 7 + Y + 3); };
  for (int width : {1, 2, 3, 4, 5, 7, 9, 13, 16, 17, 35, 50}) {
    for (int where = 0; where < 3; ++where) {  // own memory, memory made elsewhere, shared
      SCOPED_TRACE(::testing::Message() << "width " << width << ", case " << where);
      constexpr int height = 4;
      bool released = false;  // before the bitmap, which may hold the memory to its end
      TBitmap a;
      a.SetSize(width, height);
      auto memory = std::make_shared<TTestMemory>(a.RowStride() * height, released);
      TPixelMemory* const raw = memory.get();
      if (where == 1) a.SetPixelMemory(std::move(memory));
      FillBGRX(a, colour);
      const std::uint8_t* before = a.ConstScanLine(0).data();
      TBitmap b;
      if (where == 2) b.Assign(a);
      a.SetPixelFormat(pf24bit);
      EXPECT_EQ(a.PixelFormat(), pf24bit);
      EXPECT_EQ(a.HandleType(), bmDIB);
      EXPECT_EQ(a.RowStride(), std::size_t(width * 3 + 3) / 4 * 4);
      EXPECT_EQ(a.ConstScanLine(0).data() == before, where != 2) << "converted in place";
      if (where == 1) {
        EXPECT_EQ(a.ExclusivePixelMemory(), raw);
        EXPECT_FALSE(released);
      }
      for (int y = 0; y < height; ++y) {
        const auto row = a.ConstScanLine(y);
        for (std::size_t i = std::size_t(width) * 3; i < row.size(); ++i)
          ASSERT_EQ(row[i], 0) << "padding of row " << y;
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(a.Pixel(x, y), colour(x, y)) << x << "," << y;
          if (where == 2) {
            ASSERT_EQ(b.Pixel(x, y), colour(x, y)) << "the sharer, " << x;
          }
        }
      }
      if (where == 2) {
        EXPECT_EQ(b.BitsPerPixel(), 32);
      }
    }
  }
}

TEST(Bitmap, PackerConvertsInBandsAsSetPixelFormatDoes) {
  ScopedScreenDevice screen(Fake(32));
  const auto colour = [](int X, int Y) { return RGB(X * 40 + 1, Y * 50 + 2, X * 7 + Y + 3); };
  constexpr int height = 9;
  for (int width : {1, 3, 5, 17}) {
    SCOPED_TRACE(::testing::Message() << "width " << width);
    auto capture = [&] {
      auto b = std::make_unique<TBitmap>();
      b->SetSize(width, height);
      FillBGRX(*b, colour);
      return b;
    };
    const auto model = capture();
    model->SetPixelFormat(pf24bit);
    const auto a = capture();
    int changes = 0;
    a->OnChange = [&](TObject&) { ++changes; };
    TBitmap24Packer packer(*a);
    ASSERT_TRUE(packer.InPlace());
    EXPECT_EQ(packer.Stride(), model->RowStride());
    // Each band is final once packed: the rows read then are the rows in the end.
    std::vector<std::vector<std::uint8_t>> early;
    for (int done : {1, 1, 4, 8, height}) {
      packer.PackTo(done);
      while (int(early.size()) < done) {
        const std::uint8_t* row = packer.Row(int(early.size()));
        early.emplace_back(row, row + packer.Stride());
      }
    }
    EXPECT_EQ(changes, 0);
    packer.Finish();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(a->PixelFormat(), pf24bit);
    EXPECT_EQ(a->HandleType(), bmDIB);
    for (int y = 0; y < height; ++y) {
      const auto row = a->ConstScanLine(y);
      ASSERT_EQ(row.data(), packer.Row(y));
      ASSERT_TRUE(std::equal(row.begin(), row.end(), model->ConstScanLine(y).begin())) << y;
      ASSERT_TRUE(std::equal(row.begin(), row.end(), early[std::size_t(y)].begin())) << y;
    }
  }
  // Where SetPixelFormat(pf24bit) would not convert in place, the packer does not either.
  TBitmap empty, shared, sharer, rgb, indexed;
  shared.SetSize(4, 4);
  sharer.Assign(shared);
  rgb.SetPixelFormat(pf24bit);
  rgb.SetSize(4, 4);
  indexed.SetPixelFormat(pf8bit);
  indexed.SetSize(4, 4);
  for (TBitmap* b : {&empty, &shared, &rgb, &indexed}) EXPECT_FALSE(TBitmap24Packer(*b).InPlace());
}

TEST(Bitmap, HandleTypeSwitchKeepsTheDeviceBits) {
  struct Case {
    int Bits;
    TPixelFormat Dib;
  };
  for (Case c : {Case{32, pf32bit}, Case{24, pf24bit}, Case{16, pf16bit}, Case{8, pf8bit}}) {
    ScopedScreenDevice screen(Fake(c.Bits));
    TBitmap b;
    b.SetSize(3, 1);
    b.ScanLine(0)[0] = 0x5A;
    b.SetHandleType(bmDIB);
    EXPECT_EQ(b.PixelFormat(), c.Dib) << c.Bits;
    EXPECT_EQ(b.ScanLine(0)[0], 0x5A);
    b.SetHandleType(bmDDB);
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    EXPECT_EQ(b.ScanLine(0)[0], 0x5A);
  }
}

TEST(Bitmap, SizesThatCannotBeHeld) {
  TBitmap b;
  b.SetPixelFormat(pf32bit);
  b.SetSize(2, 2);
  // 2^31 - 1 square at 32 bits: about 2^64 bytes, which 32-bit arithmetic would wrap to little.
  EXPECT_THROW_TEXT(b.SetSize(INT_MAX, INT_MAX), EOutOfMemory,
                    FormatText(kBitmapTooLarge, {"2147483647", "2147483647", "32"}));
  EXPECT_THROW_TEXT(b.SetSize(150000, 150000), EOutOfMemory,
                    FormatText(kBitmapTooLarge, {"150000", "150000", "32"}));
  EXPECT_EQ(b.Width(), 2) << "a failed resize leaves the bitmap as it was";
  EXPECT_THROW_TEXT(b.SetWidth(-1), EInvalidGraphic, FormatText(kInvalidBitmapSize, {"-1", "2"}));
  EXPECT_THROW_TEXT(b.SetPixelFormat(pfCustom), EInvalidGraphic, kInvalidPixelFormat);
}

TEST(Bitmap, MaskMarksTheTransparentColour) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(9, 2);
  auto bottom = b.ScanLine(1);
  bottom[0] = 10;  // bottom-left pixel: blue 10, the default transparent colour
  bottom[3 * 8] = 10;
  b.SetTransparent(true);
  EXPECT_TRUE(b.Transparent());
  EXPECT_EQ(b.TransparentColor(), RGB(0, 0, 10));
  auto mask = b.MaskBitmap();
  EXPECT_EQ(mask->PixelFormat(), pf1bit);
  EXPECT_EQ(mask->Width(), 9);
  EXPECT_EQ(mask->ScanLine(0)[0], 0x00);
  EXPECT_EQ(mask->ScanLine(1)[0], 0x80);
  EXPECT_EQ(mask->ScanLine(1)[1], 0x80) << "pixel 8 is bit 7 of the second byte";
  EXPECT_EQ(mask->Pixel(0, 1), clWhite);

  b.SetTransparentColor(clBlack);
  EXPECT_EQ(b.MaskBitmap()->ScanLine(0)[0], 0xFF);
}

TEST(Bitmap, ChangeEventFollowsEveryChange) {
  TBitmap b;
  int changes = 0;
  b.OnChange = [&](TObject&) { ++changes; };
  b.SetSize(2, 2);
  b.SetSize(2, 2);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(b.Modified());
}

}  // namespace
}  // namespace snapdeck
