// The JPEG and BMP writers on captures of every screen depth: the files they leave (or do
// not leave) before the first capture, their bytes and sizes, what independent decoders read
// back, and what a failed save leaves behind.

#include <gtest/gtest.h>
#include <jerror.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Exception.h"
#include "platform/Picture.h"
#include "save/BMPWriter.h"
#include "save/JPEGWriter.h"
#include "save/SaveTypes.h"
#include "tests/save/CaptureFixtures.h"
#include "tests/support/TestSupport.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(Writers, BeforeAnyCapture) {
  TTempDir dir;
  TPicture picture;
  SaveBMP(picture, dir / "first.bmp");
  EXPECT_FALSE(fs::exists(dir / "first.bmp"));

  SaveJPG(picture, dir / "shot.jpg");
  EXPECT_EQ(fs::file_size(dir / "shot.jpg"), 0u);
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_TRUE(picture.Graphic()->Empty());

  SaveBMP(picture, dir / "shot.bmp");
  EXPECT_EQ(fs::file_size(dir / "shot.bmp"), 0u);
}

// The save of the program, the converter and the command line before any capture (no graphic,
// or the empty bitmap an earlier save leaves): every type says so, writes no file and keeps an
// existing one, also after "Yes" to replacing it.
TEST(Writers, WritePictureBeforeAnyCaptureSaysSoAndKeepsAnExistingFile) {
  for (const TSaveTypeInfo& info : kSaveTypes) {
    SCOPED_TRACE(info.Label);
    TTempDir dir;
    const std::string precious = dir / ("precious." + std::string(info.Ext));
    WriteFileBytes(precious, {'k', 'e', 'e', 'p'});
    for (const bool emptyBitmap : {false, true}) {
      TPicture picture;
      if (emptyBitmap) picture.Bitmap();
      for (const std::string& name : {precious, dir / ("new." + std::string(info.Ext))}) {
        try {
          WritePicture(info.Type, picture, name);
          ADD_FAILURE() << "saved " << name;
        } catch (const EInvalidGraphic& e) {
          EXPECT_EQ(std::string(e.what()),
                    "There is no picture to save as " +
                        std::string(info.Label.substr(0, info.Label.find(' '))));
        }
      }
    }
    EXPECT_EQ(ReadFileBytes(precious), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"precious." + std::string(info.Ext)}));
  }
}

TEST(Writers, BmpKeepsTheCapturesDepthAndPadsRows) {
  TTempDir dir;
  struct TCase {
    int Bits, Width, Height;
    std::uint64_t FileSize;
  };
  const TCase cases[] = {
      {32, 7, 5, 54 + 7 * 5 * 4}, {24, 1, 6, 54 + 6 * 4},  // 3 bytes of pixel, 1 of padding
      {24, 3, 2, 54 + 2 * 12},    {16, 3, 2, 54 + 2 * 8}, {8, 5, 3, 54 + 256 * 4 + 3 * 8},
  };
  for (const TCase& c : cases) {
    const TRgbImage image = MakeTestImage(c.Width, c.Height, 5);
    TPicture picture;
    picture.SetGraphic(MakeCapture(c.Bits, image));
    const TRgbImage expected = PixelsOf(*static_cast<TBitmap*>(picture.Graphic()));
    SaveBMP(picture, dir / "c.bmp");
    const std::vector<std::uint8_t> bytes = ReadFileBytes(dir / "c.bmp");
    ASSERT_EQ(bytes.size(), c.FileSize) << c.Bits << " bits, width " << c.Width;
    EXPECT_EQ(Le32(bytes, 2), c.FileSize);
    EXPECT_EQ(Le16(bytes, 28), c.Bits);
    EXPECT_EQ(Le32(bytes, 30), 0u);  // uncompressed, no masks
    EXPECT_EQ(Le32(bytes, 22), static_cast<std::uint32_t>(c.Height));
    // Pillow reads back the capture's colours; at 16 bits within the rounding of 5-bit
    // channels (the file drops green's sixth bit, and decoders widen channels their own way).
    const TRgbImage back = DecodeWithPillow(dir, dir / "c.bmp");
    ASSERT_EQ(back.Pixels.size(), expected.Pixels.size());
    int worst = 0;
    for (std::size_t i = 0; i < back.Pixels.size(); ++i)
      worst = std::max(worst, std::abs(back.Pixels[i] - expected.Pixels[i]));
    EXPECT_LE(worst, c.Bits == 16 ? 8 : 0) << c.Bits << " bits";
  }
}

// An X server leaves other values than 0 in the fourth byte of 32-bit pixels (under
// antialiased text): the file holds 0 there, so that a decoder that reads the byte as alpha
// (ImageMagick) sees an opaque picture, flattened on red or not, as Pillow does.
TEST(Writers, BmpOfAThirtyTwoBitCaptureIsOpaqueToEveryDecoder) {
  TTempDir dir;
  const TRgbImage image = MakeTestImage(9, 4, 3);
  TPicture picture;
  picture.SetGraphic(MakeCapture(32, image));
  auto& bitmap = *static_cast<TBitmap*>(picture.Graphic());
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      bitmap.ScanLine(y)[x * 4 + 3] = std::uint8_t(x * 29 + y);
  const TRgbImage expected = PixelsOf(bitmap);
  SaveBMP(picture, dir / "c.bmp");
  const std::vector<std::uint8_t> bytes = ReadFileBytes(dir / "c.bmp");
  ASSERT_EQ(bytes.size(), 54u + 9 * 4 * 4);
  for (std::size_t at = 54 + 3; at < bytes.size(); at += 4) ASSERT_EQ(bytes[at], 0) << at;
  EXPECT_EQ(DecodeWithPillow(dir, dir / "c.bmp").Pixels, expected.Pixels);
  const std::string flat = dir / "flat.ppm";
  ASSERT_EQ(
      RunCommand("convert " + Quote(dir / "c.bmp") + " -background red -flatten " + Quote(flat)),
      0);
  EXPECT_EQ(ReadPpm(flat).Pixels, expected.Pixels);
}

TEST(Writers, SixteenBitCaptureIsWrittenAsFiveFiveFiveWords) {
  TTempDir dir;
  TRgbImage red{2, 1, {255, 0, 0, 0, 0, 255}};
  TPicture picture;
  picture.SetGraphic(MakeCapture(16, red));
  SaveBMP(picture, dir / "red.bmp");
  const std::vector<std::uint8_t> bytes = ReadFileBytes(dir / "red.bmp");
  ASSERT_EQ(bytes.size(), 54u + 4u);
  EXPECT_EQ(Le16(bytes, 54), 0x7C00);  // red in bits 14 to 10
  EXPECT_EQ(Le16(bytes, 56), 0x001F);  // blue in bits 4 to 0
}

TEST(Writers, JpegDecodesCloseToTheCaptureAndRedStaysRed) {
  TTempDir dir;
  TRgbImage red{32, 16, {}};
  for (int i = 0; i < 32 * 16; ++i) red.Pixels.insert(red.Pixels.end(), {255, 0, 0});
  for (const int bits : {32, 24}) {
    for (const TRgbImage& image : {MakeSmoothImage(120, 80), red}) {
      TPicture picture;
      picture.SetGraphic(MakeCapture(bits, image));
      SaveJPG(picture, dir / "a.jpg");
      for (const TRgbImage& back :
           {DecodeWithPillow(dir, dir / "a.jpg"), DecodeWithDjpeg(dir, dir / "a.jpg")}) {
        ASSERT_EQ(back.Width, image.Width);
        EXPECT_GT(Psnr(back, image), 38.0) << bits << " bits";
        if (&image == &red) {
          EXPECT_GE(back.Pixel(3, 3)[0], 250);
          EXPECT_LE(back.Pixel(3, 3)[2], 5);
        }
      }
    }
  }
}

template <typename E>
void ExpectFailure(const std::function<void()>& save, const std::string& text) {
  try {
    save();
    ADD_FAILURE() << "no exception, expected " << text;
  } catch (const E& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

TEST(Writers, FailuresLeaveNoNewFileAndKeepAnExistingOne) {
  TTempDir dir;
  TPicture picture;
  picture.SetGraphic(MakeCapture(32, MakeTestImage(8, 8, 1)));

  const std::string missing = dir / "no-such-folder/shot.jpg";
  const std::string noFolder = "Cannot create file " + missing + ": No such file or directory";
  ExpectFailure<EFCreateError>([&] { SaveJPG(picture, missing); }, noFolder);
  ExpectFailure<EFCreateError>([&] { SaveBMP(picture, missing); }, noFolder);

  fs::create_directory(dir / "folder.jpg");
  ExpectFailure<EFCreateError>([&] { SaveJPG(picture, dir / "folder.jpg"); },
                               "Cannot create file " + dir / "folder.jpg" + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(dir / "folder.jpg"));

  // A library error: the existing file keeps its bytes.
  WriteFileBytes(dir / "wide.jpg", {'o', 'l', 'd'});
  TPicture wide;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(70000, 1);
  wide.SetGraphic(std::move(bitmap));
  ExpectFailure<EJPEG>([&] { SaveJPG(wide, dir / "wide.jpg"); },
                       "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
  EXPECT_EQ(ReadFileBytes(dir / "wide.jpg"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  ExpectFailure<EJPEG>([&] { SaveJPG(wide, dir / "new.jpg"); },
                       "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
  EXPECT_FALSE(fs::exists(dir / "new.jpg"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

// A folder the user may not write to. Root may write anywhere, so then the save runs in a
// child process that has given up root.
TEST(Writers, UnwritableFolderGivesCannotCreate) {
  TTempDir dir;
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir.Path(), fs::perms::all);
  const std::string target = dir / "locked/shot.jpg";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    TPicture picture;
    picture.SetGraphic(MakeCapture(32, MakeTestImage(4, 4, 1)));
    for (int i = 0; i < 2; ++i) {
      try {
        if (i == 0)
          SaveJPG(picture, target);
        else
          SaveBMP(picture, target);
        ::_exit(1);
      } catch (const EFCreateError& e) {
        if (std::string(e.what()) != "Cannot create file " + target + ": Permission denied")
          ::_exit(2);
      }
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved anyway, 2: other text, 3: could not drop root";
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace snapdeck
