// The GIF object model: colour tables, the image's defaults and logical screen, frame bounds
// with their warnings, index rows, revisions, extensions and the ownership tree, and the
// registration of the GIF graphic class.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"
#include "platform/ScreenDevice.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/ExceptionText.h"

namespace snapdeck {
namespace {

using ::testing::ElementsAre;

// Collects the warnings of an image.
struct TWarnings {
  std::vector<std::string> Texts;
  explicit TWarnings(TGIFImage& Image) {
    Image.WarningSink = [this](TObject&, int severity, const std::string& message) {
      EXPECT_EQ(severity, 1);
      Texts.push_back(message);
    };
  }
};

TEST(GIFColorMap, ReserveGrowsBy16ThenBy32UpTo256) {
  TGIFImage image;
  TGIFColorMap& map = image.HeaderBlock->GlobalMap;
  struct {
    int Ask, Allocated;
  } cases[] = {{1, 16}, {16, 16}, {17, 32}, {33, 64}, {250, 256}, {256, 256}, {300, 256}};
  for (const auto& c : cases) {
    map.ClearColors();
    map.Reserve(c.Ask);
    EXPECT_EQ(map.Allocated, c.Allocated) << c.Ask;
    EXPECT_EQ(map.Triplets.size(), static_cast<std::size_t>(c.Allocated) * 3);
  }
}

TEST(GIFColorMap, AppendFindAndOverflow) {
  TGIFImage image;
  TGIFColorMap& map = image.HeaderBlock->GlobalMap;
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(map.AppendColor(RGB(static_cast<std::uint8_t>(i), 1, 2)), i);
  EXPECT_EQ(map.Allocated, 256);
  EXPECT_THROW_TEXT(map.AppendColor(clWhite), GIFException, kSColorTableOverflow);
  EXPECT_EQ(map.EntryCount, 256);
  EXPECT_EQ(map.ColorAt(5), RGB(5, 1, 2));
  EXPECT_EQ(map.Triplets[15], 5);  // red first
}

TEST(GIFColorMap, FindColorAnswersLastUnsortedFirstSorted) {
  TGIFImage image;
  TGIFColorMap& map = image.HeaderBlock->GlobalMap;
  map.AppendColor(RGB(1, 2, 3));
  map.AppendColor(RGB(9, 9, 9));
  map.AppendColor(RGB(1, 2, 3));
  EXPECT_EQ(map.FindColor(RGB(1, 2, 3)), 2);
  map.UsageSorted = true;
  EXPECT_EQ(map.FindColor(RGB(1, 2, 3)), 0);
  EXPECT_EQ(map.FindColor(RGB(1, 2, 4)), -1);
  EXPECT_EQ(map.AppendIfMissing(RGB(9, 9, 9)), 1);
  EXPECT_EQ(map.AppendIfMissing(RGB(7, 7, 7)), 3);
  EXPECT_FALSE(map.UsageSorted);
}

TEST(GIFColorMap, RemoveAndColorAtOutsideTheTable) {
  TGIFImage image;
  TWarnings warnings(image);
  TGIFColorMap& map = image.HeaderBlock->GlobalMap;
  EXPECT_THROW_TEXT(map.ColorAt(0), GIFException, kSColorTableEmpty);
  map.AppendColor(RGB(1, 1, 1));
  map.AppendColor(RGB(2, 2, 2));
  map.AppendColor(RGB(3, 3, 3));
  EXPECT_EQ(map.ColorAt(7), RGB(1, 1, 1));
  EXPECT_THAT(warnings.Texts, ElementsAre(kSInvalidColorIndex, kSInvalidColorIndex));
  EXPECT_THROW_TEXT(map.RemoveColor(3), GIFException, kSInvalidColorIndex);
  EXPECT_THROW_TEXT(map.RemoveColor(-1), GIFException, kSInvalidColorIndex);
  map.RemoveColor(1);
  EXPECT_EQ(map.EntryCount, 2);
  EXPECT_EQ(map.ColorAt(1), RGB(3, 3, 3));
}

TEST(GIFColorMap, BitsForColors) {
  const int expected[][2] = {{0, 0}, {1, 1},  {2, 1},  {3, 2},   {4, 2},   {5, 3},  {8, 3},
                             {9, 4}, {16, 4}, {17, 5}, {128, 7}, {129, 8}, {256, 8}};
  for (const auto& e : expected) EXPECT_EQ(TGIFColorMap::BitsForColors(e[0]), e[1]) << e[0];
}

TEST(GIFColorMap, FillFromColorTableReadsBlueGreenRedQuads) {
  TGIFImage image;
  TGIFColorMap& map = image.HeaderBlock->GlobalMap;
  const std::uint8_t quads[] = {3, 2, 1, 0, 30, 20, 10, 99};
  map.FillFromColorTable(quads, 2);
  EXPECT_EQ(map.EntryCount, 2);
  EXPECT_EQ(map.ColorAt(0), RGB(1, 2, 3));
  EXPECT_EQ(map.ColorAt(1), RGB(10, 20, 30));
  map.FillFromColorTable(quads, 0);
  EXPECT_EQ(map.EntryCount, 0);
}

TEST(GIFColorMap, SortByUsageOrdersDropsAndRenumbers) {
  TGIFImage image;
  auto frame = std::make_unique<TGIFSubImage>(&image);
  frame->SetFrameBounds(0, 0, 6, 1);
  for (TColor c : {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0), RGB(40, 0, 0)})
    frame->LocalMap.AppendColor(c);
  // Entry 1 unused; entry 3 used three times, entries 0 and 2 once each.
  const std::uint8_t pixels[] = {3, 0, 3, 2, 3, 9};
  std::copy(std::begin(pixels), std::end(pixels), frame->IndexBuffer.begin());
  frame->LocalMap.SortByUsage();
  EXPECT_EQ(frame->LocalMap.EntryCount, 3);
  EXPECT_TRUE(frame->LocalMap.UsageSorted);
  EXPECT_EQ(frame->LocalMap.ColorAt(0), RGB(40, 0, 0));
  EXPECT_EQ(frame->LocalMap.ColorAt(1), RGB(10, 0, 0));
  EXPECT_EQ(frame->LocalMap.ColorAt(2), RGB(30, 0, 0));
  // Pixels follow their colours; an index outside the table stays outside.
  EXPECT_THAT(frame->IndexBuffer, ElementsAre(0, 1, 0, 2, 0, 9));

  // A table left with one entry is not marked sorted.
  auto single = std::make_unique<TGIFSubImage>(&image);
  single->SetFrameBounds(0, 0, 2, 1);
  single->LocalMap.AppendColor(RGB(1, 1, 1));
  single->LocalMap.AppendColor(RGB(2, 2, 2));
  single->IndexBuffer = {1, 1};
  single->LocalMap.SortByUsage();
  EXPECT_EQ(single->LocalMap.EntryCount, 1);
  EXPECT_FALSE(single->LocalMap.UsageSorted);
  EXPECT_THAT(single->IndexBuffer, ElementsAre(0, 0));
}

TEST(GIFImage, Defaults) {
  TGIFImage image;
  EXPECT_EQ(image.PaletteMethod, pmWebCube);
  EXPECT_EQ(image.PaletteBits, 8);
  EXPECT_EQ(image.DitherKind, dkPlainNearest);
  EXPECT_EQ(image.DataCoding, dcDictionary);
  EXPECT_EQ(image.DrawFlags, 0x060F);
  EXPECT_EQ(image.PainterPriority, 3);
  EXPECT_EQ(image.AnimationPace, 100);
  EXPECT_EQ(image.BackdropColor, clNone);
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.MaxPixelBits(), 0);
  EXPECT_EQ(image.MaxResolution(), -1);
  EXPECT_EQ(image.RequiredRevision(), revNone);
  EXPECT_EQ(image.HeaderBlock->ItemRevision(), rev87a);
}

TEST(GIFImage, FramesGrowTheLogicalScreenWithWarningsOnlyOnceItHasASize) {
  TGIFImage image;
  TWarnings warnings(image);
  auto first = std::make_unique<TGIFSubImage>(&image);
  first->SetFrameBounds(0, 0, 300, 200);
  image.AppendFrame(std::move(first));
  EXPECT_EQ(image.LogicalWidth(), 300);
  EXPECT_EQ(image.LogicalHeight(), 200);
  EXPECT_TRUE(warnings.Texts.empty());

  auto second = std::make_unique<TGIFSubImage>(&image);
  second->SetFrameBounds(0, 0, 400, 200);
  EXPECT_EQ(image.LogicalWidth(), 400);
  EXPECT_THAT(warnings.Texts, ElementsAre(kSImageWidthTooSmall, kSImageExceedsScreen));
}

TEST(GIFImage, LogicalSizeCannotCutAFrame) {
  TGIFImage image;
  auto frame = std::make_unique<TGIFSubImage>(&image);
  frame->SetFrameBounds(20, 10, 100, 50);
  image.AppendFrame(std::move(frame));
  EXPECT_THROW_TEXT(image.SetLogicalWidth(100), GIFException, kSImageWidthTooSmall);
  EXPECT_THROW_TEXT(image.SetLogicalHeight(59), GIFException, kSImageHeightTooSmall);
  EXPECT_EQ(image.LogicalWidth(), 120);
  int changes = 0;
  image.OnChange = [&](TObject&) { ++changes; };
  image.SetLogicalWidth(120);
  EXPECT_EQ(changes, 0);
  image.SetLogicalWidth(500);
  image.SetLogicalHeight(60);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(image.Width(), 500);
}

TEST(GIFSubImage, IndexRowsAndEmptiness) {
  TGIFImage image;
  TGIFSubImage frame(&image);
  EXPECT_TRUE(frame.IsFrameEmpty());
  EXPECT_THROW_TEXT(frame.IndexRow(0), GIFException, kSInvalidPixelCoordinates);
  frame.SetFrameBounds(0, 0, 0, 3);
  EXPECT_THROW_TEXT(frame.IndexRow(0), GIFException, kSImageEmpty);
  frame.SetFrameBounds(0, 0, 4, 3);
  EXPECT_FALSE(frame.IsFrameEmpty());
  EXPECT_EQ(frame.IndexBufferSize, 12u);
  EXPECT_EQ(frame.IndexRow(2), frame.IndexBuffer.data() + 8);
  EXPECT_THROW_TEXT(frame.IndexRow(3), GIFException, kSInvalidPixelCoordinates);
  EXPECT_THROW_TEXT(frame.IndexRow(-1), GIFException, kSInvalidPixelCoordinates);
  frame.ReleaseIndices();
  EXPECT_TRUE(frame.IsFrameEmpty());
  frame.IndexRow(1)[0] = 5;  // allocates again
  EXPECT_EQ(frame.IndexBuffer[4], 5);
  frame.ResetFrame();
  EXPECT_TRUE(frame.IsFrameEmpty());
  EXPECT_EQ(frame.Descriptor.FrameWidth, 0);
}

TEST(GIFSubImage, ActiveMapAndRevision) {
  TGIFImage image;
  TGIFSubImage frame(&image);
  EXPECT_EQ(&frame.ActiveMap(), &frame.LocalMap);
  image.HeaderBlock->GlobalMap.AppendColor(clWhite);
  EXPECT_EQ(&frame.ActiveMap(), &image.HeaderBlock->GlobalMap);
  frame.LocalMap.AppendColor(clBlack);
  EXPECT_EQ(&frame.ActiveMap(), &frame.LocalMap);
  EXPECT_EQ(frame.ItemRevision(), rev87a);
  frame.LocalMap.UsageSorted = true;
  EXPECT_EQ(frame.ItemRevision(), rev89a);
}

TEST(GIFSubImage, ControlBlockFollowsItsExtension) {
  TGIFImage image;
  TWarnings warnings(image);
  auto frame = std::make_unique<TGIFSubImage>(&image);
  frame->LocalMap.AppendColor(clBlack);
  frame->LocalMap.AppendColor(clWhite);
  auto* first = new TGIFGraphicControlExtension(*frame);
  frame->Extensions.Add(std::unique_ptr<TGIFExtension>(first));
  auto* second = new TGIFGraphicControlExtension(*frame);
  frame->Extensions.Add(std::unique_ptr<TGIFExtension>(second));
  EXPECT_EQ(frame->ControlBlock, first);
  EXPECT_EQ(frame->ItemRevision(), rev89a);

  first->MarkTransparent(true);
  EXPECT_TRUE(frame->IsTransparent);
  EXPECT_EQ(first->ControlRecord.ControlFlags, 0x01);
  first->SetTransparencyIndex(1);
  EXPECT_EQ(first->ControlRecord.TransparencyIndex, 1);
  first->SetTransparencyIndex(2);
  EXPECT_EQ(first->ControlRecord.TransparencyIndex, 0);
  EXPECT_THAT(warnings.Texts, ElementsAre(kSInvalidColorIndex));
  first->MarkTransparent(false);
  EXPECT_FALSE(frame->IsTransparent);
  EXPECT_EQ(first->ControlRecord.ControlFlags, 0x00);

  // Destroying the control block leaves the list and clears the frame's link to it.
  frame->Extensions.Delete(first);
  EXPECT_EQ(frame->Extensions.Count(), 1);
  EXPECT_EQ(frame->ControlBlock, nullptr);
  image.AppendFrame(std::move(frame));
  image.ResetImage();
  EXPECT_EQ(image.Frames.Count(), 0);
}

TEST(GIFImage, AppendFrameTakesGraphicsAndFramesOnly) {
  TGIFImage image;
  TGIFImage other;
  EXPECT_THROW_TEXT(image.AppendFrame(other.HeaderBlock->GlobalMap), GIFException,
                    kSUnsupportedObject);
  EXPECT_THROW_TEXT(image.AppendFrame(std::make_unique<TGIFSubImage>(&other)), GIFException,
                    kSUnsupportedObject);
  auto bitmap =
      test::MakeIndexedBitmap(pf8bit, 3, 2, test::TestPalette(4), [](int x, int) { return x; });
  EXPECT_EQ(image.AppendFrame(*bitmap), 0);
  EXPECT_EQ(image.AppendFrame(*bitmap), 1);
  EXPECT_EQ(image.Frames[1].Descriptor.FrameWidth, 3);
}

TEST(GIFImage, RegisteredWithThePictureClass) {
  const TFileFormat* format = TPicture::FindFileFormat(".GIF");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->Description, kGIFDescription);
  EXPECT_EQ(format->ClassName, "TGIFImage");
  const std::unique_ptr<TGraphic> graphic = format->Create();
  EXPECT_NE(dynamic_cast<TGIFImage*>(graphic.get()), nullptr);
  RegisterGIFImage();  // a second start changes nothing
  EXPECT_EQ(TPicture::FindFileFormat("gif"), format);
}

// The answer follows the screen device installed after the registration at start.
TEST(GIFImage, PaletteDisplayFollowsTheScreenDeviceInstalled) {
  EXPECT_FALSE(GIFPaletteDisplay());
  for (const int bits : {8, 16, 32}) {
    ScopedScreenDevice device(std::make_shared<FakeScreenDevice>(bits));
    EXPECT_EQ(GIFPaletteDisplay(), bits == 8) << bits << " bits";
  }
  EXPECT_FALSE(GIFPaletteDisplay());
}

}  // namespace
}  // namespace snapdeck
