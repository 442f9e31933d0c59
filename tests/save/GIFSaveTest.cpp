// The GIF branch of the save command: a capture of each screen depth becomes an 87a file with
// one frame and a 256-entry local table that Pillow reads back pixel for pixel; the capture is
// a 24-bit device-independent bitmap afterwards, for every later save and capture; and a failed
// GIF save leaves no file behind and keeps an existing one.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gif/GIF.h"
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "platform/Picture.h"
#include "save/GIFBranch.h"
#include "tests/save/CaptureFixtures.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

// Eight colours in blocks and stripes: few enough to be kept exactly by the reduction.
TRgbImage FewColours(int Width, int Height) {
  static const std::uint8_t colours[8][3] = {{0, 0, 0},     {255, 255, 255}, {200, 30, 30},
                                             {30, 200, 30}, {30, 30, 200},   {250, 250, 120},
                                             {90, 90, 90},  {10, 140, 240}};
  TRgbImage image{Width, Height, {}};
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const auto* c = colours[(x / 5 + y / 3 + (x * y) % 3) % 8];
      image.Pixels.insert(image.Pixels.end(), {c[0], c[1], c[2]});
    }
  return image;
}

int BmpBitsPerPixel(const std::string& File) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(File);
  return bytes.size() < 30 ? -1 : bytes[28] | bytes[29] << 8;
}

std::size_t Entries(const TTempDir& Dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(Dir.Path()), {}));
}

TEST(GIFSave, CaptureOfEachDepthBecomesAGIFAndStays24Bits) {
  for (int bits : {32, 24, 16, 8}) {
    SCOPED_TRACE(bits);
    TTempDir dir;
    TPicture picture;
    picture.SetGraphic(MakeCapture(bits, FewColours(61, 37)));
    TBitmap& capture = picture.Bitmap();
    ASSERT_EQ(capture.HandleType(), bmDDB);
    const TRgbImage shown = PixelsOf(capture);

    SaveGIF(picture.Graphic(), dir / "shot.gif");
    const std::vector<std::uint8_t> gif = ReadFileBytes(dir / "shot.gif");
    ASSERT_GT(gif.size(), 23u + 768u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
    EXPECT_EQ(gif[10], 0x77);  // no global table, resolution and size of the 256-entry table
    EXPECT_EQ(gif[13], 0x2C);  // no extension block
    EXPECT_EQ(gif[22], 0x87);  // local table of 256 entries, not interlaced
    EXPECT_EQ(gif[791], 0x08);
    EXPECT_EQ(gif.back(), 0x3B);
    EXPECT_EQ(DecodeWithPillow(dir, dir / "shot.gif").Pixels, shown.Pixels);

    // The capture is now a 24-bit device-independent bitmap: a BMP save writes 24 bits, and so
    // does one after the next capture (the same bitmap resized and drawn into).
    EXPECT_EQ(capture.PixelFormat(), pf24bit);
    EXPECT_EQ(capture.HandleType(), bmDIB);
    picture.SaveToFile(dir / "shot.bmp");
    EXPECT_EQ(BmpBitsPerPixel(dir / "shot.bmp"), 24);
    capture.SetWidth(20);
    capture.SetHeight(10);
    EXPECT_EQ(capture.PixelFormat(), pf24bit);
    picture.SaveToFile(dir / "again.bmp");
    EXPECT_EQ(BmpBitsPerPixel(dir / "again.bmp"), 24);
  }
}

TEST(GIFSave, NothingToSaveWritesNoFile) {
  TTempDir dir;
  try {
    SaveGIF(nullptr, dir / "none.gif");
    ADD_FAILURE() << "saved without a graphic";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), kSUnsupportedGIFVersion);
  }
  EXPECT_EQ(Entries(dir), 0u);

  WriteFileBytes(dir / "kept.gif", {'o', 'l', 'd'});
  EXPECT_THROW(SaveGIF(nullptr, dir / "kept.gif"), GIFException);
  EXPECT_EQ(ReadFileBytes(dir / "kept.gif"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

  // The empty bitmap an earlier JPEG save leaves in the picture: a 14-byte file.
  TBitmap empty;
  SaveGIF(&empty, dir / "empty.gif");
  EXPECT_EQ(ReadFileBytes(dir / "empty.gif").size(), 14u);
}

TEST(GIFSave, FailedWriteKeepsTheEarlierFile) {
  TTempDir dir;
  const std::string target = dir / "shot.gif";
  WriteFileBytes(target, {'o', 'l', 'd'});
  // In a child whose files may not grow beyond 1000 bytes, the save fails as a write error.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto capture = MakeCapture(32, MakeTestImage(200, 100, 7));
    try {
      SaveGIF(capture.get(), target);
    } catch (const EWriteError& e) {
      _exit(std::string(e.what()) == std::string(kWriteError) + ": " + target + ": File too large"
                ? 0
                : 2);
    } catch (...) {
      _exit(3);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved, 2: another text, 3: another error";
  EXPECT_EQ(ReadFileBytes(target), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Entries(dir), 1u);

  // A folder as the target is refused with its name.
  fs::create_directory(dir / "folder.gif");
  auto capture = MakeCapture(32, FewColours(4, 4));
  try {
    SaveGIF(capture.get(), dir / "folder.gif");
    ADD_FAILURE() << "saved over a folder";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.what(), FormatText(kFCreateError, {dir / "folder.gif"}) + ": Is a directory");
  }
}

}  // namespace
}  // namespace snapdeck
