// The picture that holds one graphic, the registry of graphic classes and the copy protocol's
// error.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "platform/Picture.h"
#include "platform/Stream.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

using snapdeck::test::TTempDir;

// A graphic of another kind, as a GIF or JPEG image would be.
class TOtherGraphic : public TGraphic {
 public:
  std::string ClassName() const override { return "TOtherGraphic"; }
  bool Empty() const override { return false; }
  int Width() const override { return 1; }
  int Height() const override { return 1; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream& S) override { S.WriteBuffer("other", 5); }
  void ImportFrom(const TPersistent* Source) override {
    if (dynamic_cast<const TOtherGraphic*>(Source) == nullptr) TGraphic::ImportFrom(Source);
  }
};

TEST(Picture, BitmapAccessorReplacesNothingOrAnotherKind) {
  TPicture p;
  EXPECT_EQ(p.Graphic(), nullptr);
  TBitmap& first = p.Bitmap();
  EXPECT_TRUE(first.Empty());
  EXPECT_EQ(p.Graphic(), &first);
  first.SetPixelFormat(pf24bit);
  first.SetSize(3, 3);
  EXPECT_EQ(&p.Bitmap(), &first) << "a bitmap held is returned and kept";
  EXPECT_EQ(p.Width(), 3);

  p.SetGraphic(std::make_unique<TOtherGraphic>());
  TBitmap& fresh = p.Bitmap();
  EXPECT_TRUE(fresh.Empty());
  EXPECT_EQ(fresh.PixelFormat(), pfDevice);
}

TEST(Picture, SaveToFileWritesNothingWithoutAGraphic) {
  TTempDir dir;
  TPicture p;
  p.SaveToFile(dir / "none.bmp");
  EXPECT_TRUE(dir.Names().empty());

  // An empty bitmap gives an empty file; a capture gives a BMP file.
  p.Bitmap();
  p.SaveToFile(dir / "empty.bmp");
  EXPECT_EQ(std::filesystem::file_size(dir / "empty.bmp"), 0u);
  p.Bitmap().SetSize(2, 1);
  p.SaveToFile(dir / "capture.bmp");
  EXPECT_EQ(std::filesystem::file_size(dir / "capture.bmp"), 54u + 8u);

  TPicture loaded;
  loaded.LoadFromFile(dir / "capture.bmp");
  EXPECT_EQ(loaded.Width(), 2);
  EXPECT_THROW_TEXT(loaded.LoadFromFile(dir / "x.tiff"), EInvalidGraphic,
                    FormatText(kUnknownExtension, {"tiff"}));
}

TEST(Picture, RegistryByExtension) {
  ASSERT_NE(TPicture::FindFileFormat("bmp"), nullptr);
  EXPECT_EQ(TPicture::FindFileFormat(".BMP")->ClassName, "TBitmap");
  EXPECT_EQ(TPicture::FindFileFormat("gif"), nullptr);
  TPicture::RegisterFileFormat("GIF", "GIF Image", "TOtherGraphic",
                               [] { return std::make_unique<TOtherGraphic>(); });
  const TFileFormat* gif = TPicture::FindFileFormat("gif");
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->Description, "GIF Image");
  EXPECT_EQ(gif->Create()->ClassName(), "TOtherGraphic");

  // A picture copies a registered graphic through its class.
  TPicture a, b;
  a.SetGraphic(std::make_unique<TOtherGraphic>());
  b.Assign(a);
  ASSERT_NE(b.Graphic(), nullptr);
  EXPECT_NE(b.Graphic(), a.Graphic());
  EXPECT_EQ(b.Graphic()->ClassName(), "TOtherGraphic");
  TPicture::UnregisterFileFormat(".gif");
  EXPECT_EQ(TPicture::FindFileFormat("gif"), nullptr);

  EXPECT_EQ(TPicture::RegisterClipboardFormat("GIF Image"),
            TPicture::RegisterClipboardFormat("GIF Image"));
  EXPECT_GE(TPicture::RegisterClipboardFormat("GIF Image"), 0xC000u);
  EXPECT_NE(TPicture::RegisterClipboardFormat("GIF Image"),
            TPicture::RegisterClipboardFormat("Other"));
}

TEST(Picture, CopyBetweenUnrelatedClassesNamesBoth) {
  TBitmap bitmap;
  TOtherGraphic other;
  EXPECT_THROW_TEXT(bitmap.Assign(other), EConvertError,
                    "Cannot assign a TOtherGraphic to a TBitmap");
  EXPECT_THROW_TEXT(other.ImportFrom(nullptr), EConvertError,
                    "Cannot assign a nil to a TOtherGraphic");
}

}  // namespace
}  // namespace snapdeck
