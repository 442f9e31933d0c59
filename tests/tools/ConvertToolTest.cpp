// snapdeck-convert as a user runs it: the files it writes, checked with Pillow (its JPEG against
// cjpeg is in tests/save/JPEGEqualsCjpegTest.cpp), and its errors: one message naming the file,
// exit status 1, nothing written.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/save/CaptureFixtures.h"
#include "tests/tools/ConvertRun.h"

namespace snapdeck {
namespace {

using namespace snapdeck::test;
namespace fs = std::filesystem;

TEST(SnapdeckConvert, BmpAtEveryDepthFromBmpAndPpm) {
  TTempDir dir;
  const TRgbImage image = MakeTestImage(13, 7, 2);
  WritePpm(dir / "in.ppm", image);
  ASSERT_EQ(
      RunCommand("/usr/bin/convert " + Quote(dir / "in.ppm") + " BMP3:" + Quote(dir / "in.bmp")),
      0);
  struct TCase {
    const char* Depth;
    int Bits;
    std::uint64_t Size;
  };
  const TCase cases[] = {{"", 32, 54 + 13 * 7 * 4},
                         {"--depth 24", 24, 54 + 7 * 40},
                         {"--depth 16", 16, 54 + 7 * 28},
                         {"--depth=8", 8, 54 + 1024 + 7 * 16}};
  for (const TCase& c : cases) {
    for (const std::string input : {"in.ppm", "in.bmp"}) {
      ASSERT_EQ(Convert(dir, input + " out.bmp " + c.Depth).Status, 0) << input << " " << c.Depth;
      const std::vector<std::uint8_t> bytes = ReadFileBytes(dir / "out.bmp");
      ASSERT_EQ(bytes.size(), c.Size) << input << " " << c.Depth;
      EXPECT_EQ(bytes[28], c.Bits);
      const TRgbImage back = DecodeWithPillow(dir, dir / "out.bmp");
      if (c.Bits >= 24) {
        EXPECT_EQ(back.Pixels, image.Pixels) << input << " " << c.Depth;
      }
    }
  }
  // The 32-bit BMP it wrote reads back as input.
  ASSERT_EQ(Convert(dir, "in.ppm deep.bmp").Status, 0);
  ASSERT_EQ(Convert(dir, "deep.bmp again.bmp --depth 24").Status, 0);
  EXPECT_EQ(DecodeWithPillow(dir, dir / "again.bmp").Pixels, image.Pixels);
}

// PNG by the extension in any letter case: true colour and lossless from a 32 or 24-bit
// capture, indexed from an 8-bit one.
TEST(SnapdeckConvert, PngIsLosslessAndIndexedAtEightBits) {
  TTempDir dir;
  const TRgbImage image = MakeTestImage(29, 11, 3);
  WritePpm(dir / "in.ppm", image);
  struct TCase {
    const char* Arguments;
    int ColourType;
  };
  for (const TCase& c : {TCase{"in.ppm out.PNG", 2}, TCase{"in.ppm out.PNG --depth 24", 2},
                         TCase{"in.ppm out.PNG --depth 8", 3}}) {
    ASSERT_EQ(Convert(dir, c.Arguments).Status, 0) << c.Arguments;
    EXPECT_EQ(ReadFileBytes(dir / "out.PNG").at(25), c.ColourType) << c.Arguments;
    if (c.ColourType == 2) {
      EXPECT_EQ(DecodeWithPillow(dir, dir / "out.PNG").Pixels, image.Pixels);
    }
  }
}

TEST(SnapdeckConvert, ErrorsNameTheFileExitWithOneAndWriteNothing) {
  TTempDir dir;
  WritePpm(dir / "in.ppm", MakeTestImage(4, 4, 1));
  WriteFileBytes(dir / "short.ppm",
                 {'P', '6', ' ', '4', ' ', '4', ' ', '2', '5', '5', '\n', 1, 2, 3});
  WriteFileBytes(dir / "old.jpg", {'o', 'l', 'd'});
  fs::create_symlink(dir / "in.ppm", dir / "link.bmp");
  const std::set<std::string> before = Listing(dir);
  struct TCase {
    std::string Arguments;
    std::string Message;
  };
  const TCase cases[] = {
      {"in.ppm out.tif",
       "snapdeck-convert: out.tif: unknown extension (use .jpg, .bmp, .gif or .png)\n"},
      {"in.ppm out", "snapdeck-convert: out: unknown extension (use .jpg, .bmp, .gif or .png)\n"},
      {"missing.ppm out.jpg", "snapdeck-convert: missing.ppm: Cannot open file missing.ppm\n"},
      {"short.ppm old.jpg",
       "snapdeck-convert: short.ppm: truncated PPM: 3 bytes of pixels, 48 expected\n"},
      {"in.ppm link.bmp", "snapdeck-convert: link.bmp: is the input file; choose another output\n"},
      {"in.ppm nodir/out.jpg",
       "snapdeck-convert: nodir/out.jpg: Cannot create file nodir/out.jpg: No such file or "
       "directory\n"},
      {"in.ppm .", "snapdeck-convert: .: unknown extension (use .jpg, .bmp, .gif or .png)\n"},
      {"in.ppm out.jpg --depth 12",
       "snapdeck-convert: --depth must be 32, 24, 16 or 8, not 12\nTry 'snapdeck-convert "
       "--help'.\n"},
      {"in.ppm", "snapdeck-convert: needs INPUT and OUTPUT\nTry 'snapdeck-convert --help'.\n"},
      {"in.ppm out.jpg --fast",
       "snapdeck-convert: unknown option --fast\nTry 'snapdeck-convert --help'.\n"},
  };
  for (const TCase& c : cases) {
    const TResult result = Convert(dir, c.Arguments);
    EXPECT_EQ(result.Status, 1) << c.Arguments;
    EXPECT_EQ(result.Errors, c.Message) << c.Arguments;
  }
  fs::create_directory(dir / "folder.jpg");
  const TResult folder = Convert(dir, "in.ppm folder.jpg");
  EXPECT_EQ(folder.Status, 1);
  EXPECT_EQ(folder.Errors,
            "snapdeck-convert: folder.jpg: Cannot create file folder.jpg: Is a directory\n");
  fs::remove(dir / "folder.jpg");
  EXPECT_EQ(Listing(dir), before);
  EXPECT_EQ(ReadFileBytes(dir / "old.jpg"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST(SnapdeckConvert, GifThroughTheSaveCommandsBranch) {
  TTempDir dir;
  // Four colours in stripes: kept exactly by the reduction to 256 colours.
  TRgbImage image{37, 21, {}};
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      image.Pixels.insert(image.Pixels.end(), {static_cast<std::uint8_t>(x % 4 * 60),
                                               static_cast<std::uint8_t>(y % 2 * 200), 90});
  WritePpm(dir / "in.ppm", image);
  ASSERT_EQ(Convert(dir, "in.ppm out.gif").Status, 0);
  const std::vector<std::uint8_t> bytes = ReadFileBytes(dir / "out.gif");
  ASSERT_GT(bytes.size(), 23u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
  EXPECT_EQ(bytes[22], 0x87);
  EXPECT_EQ(DecodeWithPillow(dir, dir / "out.gif").Pixels, image.Pixels);
}

TEST(SnapdeckConvert, HelpExplainsTheCommand) {
  TTempDir dir;
  ASSERT_EQ(RunCommand(Quote(SNAPDECK_CONVERT) + " --help >" + Quote(dir / "help.txt")), 0);
  const std::vector<std::uint8_t> help = ReadFileBytes(dir / "help.txt");
  const std::string text(help.begin(), help.end());
  EXPECT_NE(text.find("Usage: snapdeck-convert INPUT OUTPUT [--depth 32|24|16|8]"),
            std::string::npos);
  EXPECT_NE(text.find(".jpg"), std::string::npos);
}

}  // namespace
}  // namespace snapdeck
