// The encoder's front: for each palette method, ditherer and data coding it writes the bytes the
// model writes with those settings, to a stream and to a file alike, and no picture writes
// nothing.

#include <gtest/gtest.h>

#include <vector>

#include "GIFImage.h"
#include "gif/GIF.h"
#include "platform/Bitmap.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TempDir.h"

namespace snapdeck {
namespace {

// A gradient with a few hundred colours, so that every method and ditherer shows in the bytes.
std::unique_ptr<TBitmap> Gradient() {
  return test::MakeRGBBitmap(37, 23, [](int x, int y) {
    return static_cast<TColor>((x * 7) | (y * 11) << 8 | ((x + y) * 4) << 16);
  });
}

TEST(GIFFront, WritesWhatTheModelWritesWithTheSameSettings) {
  const TGIFOptions cases[] = {
      {pmOctreeSystem, dkPlainNearest, dcDictionary},
      {pmWebCube, dkDiffuseFloyd, dcDictionary},
      {pmBlackWhite, dkDiffuseStucki, dcRunLength},
      {pmOctree, dkPlainNearest, dcRunLength},
  };
  test::TTempDir dir;
  std::vector<std::vector<std::uint8_t>> files;
  for (const TGIFOptions& options : cases) {
    SCOPED_TRACE(::testing::Message() << int(options.PaletteMethod) << " "
                                      << int(options.DitherKind) << " " << int(options.DataCoding));
    TGIFImage model;
    model.PaletteMethod = options.PaletteMethod;
    model.DitherKind = options.DitherKind;
    model.DataCoding = options.DataCoding;
    const auto modelSource = Gradient();
    model.ImportFrom(modelSource.get());
    const std::vector<std::uint8_t> expected = test::WriteToMemory(model);

    const auto streamSource = Gradient();
    TMemoryStream stream;
    WriteGIF(streamSource.get(), stream, options);
    EXPECT_EQ(stream.TakeBytes(), expected);

    const auto fileSource = Gradient();
    WriteGIFFile(fileSource.get(), dir / "front.gif", options);
    EXPECT_EQ(test::ReadFileBytes(dir / "front.gif"), expected);
    files.push_back(expected);
  }
  // Each setting reaches the encoder: no two cases give the same file.
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = i + 1; j < files.size(); ++j)
      EXPECT_NE(files[i], files[j]) << i << " " << j;
}

TEST(GIFFront, NoPictureWritesNothing) {
  test::TTempDir dir;
  TMemoryStream stream;
  EXPECT_THROW_TEXT(WriteGIF(nullptr, stream, {}), GIFException, kSUnsupportedGIFVersion);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_THROW_TEXT(WriteGIFFile(nullptr, dir / "none.gif", {}), GIFException,
                    kSUnsupportedGIFVersion);
  EXPECT_FALSE(test::FileExists(dir / "none.gif"));
}

}  // namespace
}  // namespace snapdeck
