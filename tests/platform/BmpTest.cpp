// BMP output and input: the exact bytes of small files, round trips at every depth checked by
// Pillow and ImageMagick, the files other writers make (top-down, bit fields, the colour
// reduction's 256-entry form), and corrupt files.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "platform/Stream.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace snapdeck {
namespace {

using snapdeck::test::RunCommand;
using snapdeck::test::TTempDir;

std::vector<std::uint8_t> Save(TBitmap& B) {
  TMemoryStream s;
  B.SaveToStream(s);
  return s.TakeBytes();
}

void Load(TBitmap& B, const std::vector<std::uint8_t>& Bytes) {
  TMemoryStream s;
  s.WriteBuffer(Bytes);
  s.SetPosition(0);
  B.LoadFromStream(s);
}

std::uint32_t Get32(const std::vector<std::uint8_t>& B, std::size_t At) {
  return B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (std::uint32_t(B[At + 3]) << 24);
}

void Put32(std::vector<std::uint8_t>& B, std::size_t At, std::uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + std::size_t(i)] = std::uint8_t(V >> (8 * i));
}

// A 24-bit picture of distinct colours, then converted to Format.
std::unique_ptr<TBitmap> Pattern(int W, int H, TPixelFormat Format) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(W, H);
  for (int y = 0; y < H; ++y) {
    auto row = b->ScanLine(y);
    for (int x = 0; x < W; ++x) {
      row[std::size_t(3 * x)] = std::uint8_t(x * 91 + y * 29);
      row[std::size_t(3 * x + 1)] = std::uint8_t(x * 13 + y * 71);
      row[std::size_t(3 * x + 2)] = std::uint8_t(x * 37 + y * 11);
    }
  }
  if (Format != pf24bit) b->SetPixelFormat(Format);
  return b;
}

// An indexed picture whose indices run through the palette.
std::unique_ptr<TBitmap> IndexedPattern(int W, int H, TPixelFormat Format, int Entries) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(Format);
  b->SetSize(W, H);
  std::vector<TPaletteEntry> palette;
  for (int i = 0; i < Entries; ++i)
    palette.push_back({std::uint8_t(i * 7 + 3), std::uint8_t(255 - i), std::uint8_t(i * 101), 0});
  if (Entries > 0) b->SetPalette(TPalette(palette));
  const int bits = b->BitsPerPixel();
  const int count = Entries > 0 ? Entries : 1 << bits;
  for (int y = 0; y < H; ++y) {
    auto row = b->ScanLine(y);
    for (int x = 0; x < W; ++x) {
      const int i = (x * 3 + y * 5) % count;
      if (bits == 8) row[std::size_t(x)] = std::uint8_t(i);
      if (bits == 4) row[std::size_t(x / 2)] |= std::uint8_t(x % 2 ? i : i << 4);
      if (bits == 1) row[std::size_t(x / 8)] |= std::uint8_t(i << (7 - x % 8));
    }
  }
  return b;
}

std::vector<std::uint8_t> PixelsRGB(const TBitmap& B) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      const TColor c = B.Pixel(x, y);
      out.insert(out.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
    }
  return out;
}

std::vector<std::uint8_t> DecodeWithPillow(const std::string& File) {
  std::vector<std::uint8_t> out;
  RunCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" '" +
          File + "'",
      &out);
  return out;
}

std::vector<std::uint8_t> DecodeWithImageMagick(const std::string& File) {
  std::vector<std::uint8_t> out;
  RunCommand("convert '" + File + "' -depth 8 rgb:- 2>/dev/null", &out);
  return out;
}

TEST(Bmp, ExactBytesOfAOnePixelFile) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(1, 1);
  b.ScanLine(0)[0] = 0x30;
  b.ScanLine(0)[1] = 0x20;
  b.ScanLine(0)[2] = 0x10;
  const std::vector<std::uint8_t> expected = {
      'B',  'M',  58,   0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
      40,   0,    0,    0, 1, 0, 0, 0, 1, 0, 0,  0, 1, 0,
      24,   0,    0,    0, 0, 0,  // size, width, height, planes, bits, BI_RGB
      4,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0,
      0,    0,    0,    0, 0, 0,  // image size, resolutions, colours
      0x30, 0x20, 0x10, 0};       // blue, green, red, padding
  EXPECT_EQ(Save(b), expected);
}

TEST(Bmp, RowsArePaddedToFourBytes) {
  struct Case {
    int Width;
    TPixelFormat Format;
    std::uint32_t Stride;
  };
  const Case cases[] = {{1, pf24bit, 4}, {2, pf24bit, 8}, {3, pf24bit, 12}, {4, pf24bit, 12},
                        {1, pf8bit, 4},  {5, pf8bit, 8},  {9, pf1bit, 4},   {33, pf1bit, 8},
                        {7, pf4bit, 4},  {9, pf4bit, 8},  {1, pf15bit, 4},  {3, pf16bit, 8},
                        {1, pf32bit, 4}};
  for (const Case& c : cases) {
    auto b = Pattern(c.Width, 3, c.Format);
    const auto bytes = Save(*b);
    const std::uint32_t table = Get32(bytes, 46);
    EXPECT_EQ(Get32(bytes, 34), c.Stride * 3) << c.Width << " " << int(c.Format);
    EXPECT_EQ(bytes.size(), 54 + 4 * table + c.Stride * 3);
    EXPECT_EQ(Get32(bytes, 2), bytes.size());
    EXPECT_EQ(Get32(bytes, 10), 54 + 4 * table);
  }
}

TEST(Bmp, EveryDepthRoundTripsAndIndependentDecodersAgree) {
  struct Case {
    const char* Name;
    std::function<std::unique_ptr<TBitmap>()> Make;
    int Bits;       // in the file
    int TableSize;  // colour table entries in the file
  };
  const auto device = [](int bits) {
    return [bits] {
      ScopedScreenDevice screen(std::make_shared<FakeScreenDevice>(bits));
      auto b = Pattern(13, 7, pf24bit);
      b->SetPixelFormat(pfDevice);
      return b;
    };
  };
  const Case cases[] = {
      {"1 bit", [] { return IndexedPattern(13, 7, pf1bit, 2); }, 1, 2},
      {"4 bits", [] { return IndexedPattern(13, 7, pf4bit, 16); }, 4, 16},
      {"4 bits, 5 colours", [] { return IndexedPattern(13, 7, pf4bit, 5); }, 4, 5},
      {"8 bits", [] { return IndexedPattern(13, 7, pf8bit, 256); }, 8, 256},
      {"8 bits, 16 colours", [] { return IndexedPattern(13, 7, pf8bit, 16); }, 8, 16},
      {"8 bits, no palette", [] { return IndexedPattern(13, 7, pf8bit, 0); }, 8, 256},
      {"1 bit, no palette", [] { return IndexedPattern(13, 7, pf1bit, 0); }, 1, 2},
      {"15 bits", [] { return Pattern(13, 7, pf15bit); }, 16, 0},
      {"16 bits", [] { return Pattern(13, 7, pf16bit); }, 16, 0},
      {"24 bits", [] { return Pattern(13, 7, pf24bit); }, 24, 0},
      {"32 bits", [] { return Pattern(13, 7, pf32bit); }, 32, 0},
      {"device 32", device(32), 32, 0},
      {"device 24", device(24), 24, 0},
      {"device 16", device(16), 16, 0},
      {"device 8", device(8), 8, 256},
  };
  TTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto b = c.Make();
    const std::string file = dir / "out.bmp";
    b->SaveToFile(file);
    const auto bytes = snapdeck::test::ReadFileBytes(file);
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[28], c.Bits);
    EXPECT_EQ(Get32(bytes, 30), 0u) << "uncompressed, no masks";
    EXPECT_EQ(Get32(bytes, 46), std::uint32_t(c.TableSize));

    TBitmap back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.HandleType(), bmDIB);
    EXPECT_EQ(back.BitsPerPixel(), c.Bits);
    // 16-bit pixels are stored as 5-5-5, so a 5-6-5 green loses its lowest bit.
    std::vector<std::uint8_t> expected = PixelsRGB(*b);
    if (c.Bits == 16) {
      TBitmap narrowed;
      narrowed.Assign(*b);
      narrowed.SetPixelFormat(pf15bit);
      expected = PixelsRGB(narrowed);
    }
    EXPECT_EQ(PixelsRGB(back), expected);
    EXPECT_EQ(DecodeWithImageMagick(file), expected);
    // Pillow widens a 5-bit channel v as v x 255 div 31 where we repeat its high bits.
    if (c.Bits == 16)
      for (auto& v : expected) v = std::uint8_t((v >> 3) * 255 / 31);
    EXPECT_EQ(DecodeWithPillow(file), expected);
  }
}

TEST(Bmp, EmptyBitmapWritesNothingAndEmptyStreamReadsEmpty) {
  TBitmap b;
  EXPECT_TRUE(Save(b).empty());
  b.SetPixelFormat(pf24bit);
  b.SetSize(5, 0);
  EXPECT_TRUE(Save(b).empty());
  auto full = Pattern(2, 2, pf24bit);
  Load(*full, {});
  EXPECT_TRUE(full->Empty());
}

TEST(Bmp, ReadsTopDownFiles) {
  auto b = Pattern(5, 4, pf24bit);
  auto bytes = Save(*b);
  // Flip the rows and make the height negative.
  const std::size_t stride = 16;
  std::vector<std::uint8_t> flipped(bytes.begin(), bytes.begin() + 54);
  for (int r = 3; r >= 0; --r)
    flipped.insert(flipped.end(), bytes.begin() + 54 + std::ptrdiff_t(stride) * r,
                   bytes.begin() + 54 + std::ptrdiff_t(stride) * (r + 1));
  Put32(flipped, 22, std::uint32_t(-4));
  TBitmap back;
  Load(back, flipped);
  EXPECT_EQ(back.Height(), 4);
  EXPECT_EQ(PixelsRGB(back), PixelsRGB(*b));
}

TEST(Bmp, ReadsBitFieldFiles) {
  // A 2 x 1 file of 5-6-5 words with BI_BITFIELDS masks after the header.
  std::vector<std::uint8_t> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 66, 0,  0, 0, 40, 0, 0,
                                 0,   2,   0, 0, 0, 1, 0, 0, 0, 1, 0,  16, 0, 3, 0,  0, 0};
  f.resize(54, 0);
  for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
    f.insert(f.end(), {std::uint8_t(m), std::uint8_t(m >> 8), 0, 0});
  f.insert(f.end(), {0x00, 0xF8, 0x20, 0x00});  // red, then green 1 of 63
  Put32(f, 2, std::uint32_t(f.size()));
  TBitmap b;
  Load(b, f);
  EXPECT_EQ(b.PixelFormat(), pf16bit);
  EXPECT_EQ(b.Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(b.Pixel(1, 0), RGB(0, 4, 0));
}

// The form the colour reduction builds: 256 table entries declared, the palette's m entries
// as the important colours, then zero entries.
TEST(Bmp, ReadsTheReductionsTableForm) {
  std::vector<std::uint8_t> f(54, 0);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 10, 54 + 1024);
  Put32(f, 14, 40);
  Put32(f, 18, 3);
  Put32(f, 22, 1);
  f[26] = 1;
  f[28] = 8;
  Put32(f, 46, 256);
  Put32(f, 50, 2);
  std::vector<std::uint8_t> table(1024, 0);
  table[0] = 9;  // entry 0: blue 9
  table[6] = 7;  // entry 1: red 7
  f.insert(f.end(), table.begin(), table.end());
  f.insert(f.end(), {1, 0, 255, 0});
  Put32(f, 2, std::uint32_t(f.size()));
  TBitmap b;
  Load(b, f);
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  ASSERT_EQ(b.Palette().Count(), 256);
  EXPECT_EQ(b.Palette()[0], (TPaletteEntry{0, 0, 9, 0}));
  EXPECT_EQ(b.Pixel(0, 0), RGB(7, 0, 0));
  EXPECT_EQ(b.Pixel(2, 0), clBlack);
}

// A valid 8-bit file of 3 x 2 pixels with a 4-entry table, for the corruption tests.
std::vector<std::uint8_t> SmallFile() {
  auto b = IndexedPattern(3, 2, pf8bit, 4);
  return Save(*b);
}

TEST(Bmp, RefusesInconsistentFilesWithAClearText) {
  struct Case {
    const char* Reason;
    std::function<void(std::vector<std::uint8_t>&)> Break;
  };
  const Case cases[] = {
      {"the signature is not BM", [](auto& f) { f[1] = 'A'; }},
      {"the header is not a BITMAPINFOHEADER", [](auto& f) { Put32(f, 14, 12); }},
      {"the file is truncated", [](auto& f) { Put32(f, 14, 0x7FFFFFF0); }},
      {"the number of planes is not 1", [](auto& f) { f[26] = 0; }},
      {"the bits per pixel are not 1, 4, 8, 16, 24 or 32", [](auto& f) { f[28] = 7; }},
      {"compressed files are not supported", [](auto& f) { Put32(f, 30, 1); }},
      {"compressed files are not supported",
       [](auto& f) { Put32(f, 30, 3); }},  // bit fields at 8 bits
      {"the size is out of range", [](auto& f) { Put32(f, 18, 0xFFFFFFFF); }},
      {"the size is out of range", [](auto& f) { Put32(f, 22, 0x80000000); }},
      {"the colour table is larger than the bits per pixel allow",
       [](auto& f) { Put32(f, 46, 257); }},
      {"the file is truncated", [](auto& f) { Put32(f, 46, 200); }},
      {"the pixel data overlap the headers", [](auto& f) { Put32(f, 10, 60); }},
      {"the file is truncated", [](auto& f) { Put32(f, 10, 0x10000); }},
      // Huge sizes in a small file fail before anything is allocated.
      {"the file is truncated",
       [](auto& f) {
         Put32(f, 18, 0xFFFF);
         Put32(f, 22, 0xFFFF);
       }},
      {"the file is truncated", [](auto& f) { Put32(f, 22, 3); }},
      {"the file is truncated", [](auto& f) { f.pop_back(); }},
  };
  for (const Case& c : cases) {
    auto f = SmallFile();
    c.Break(f);
    auto b = Pattern(2, 2, pf32bit);
    EXPECT_THROW_TEXT(Load(*b, f), EInvalidGraphic, FormatText(kBitmapInvalid, {c.Reason}));
    EXPECT_EQ(b->PixelFormat(), pf32bit) << "a failed load leaves the bitmap as it was";
    EXPECT_EQ(b->Width(), 2);
  }
}

// Every truncation and many random corruptions either load or fail with EInvalidGraphic;
// under the sanitizers this also shows that nothing is read outside the buffers.
TEST(Bmp, SurvivesTruncationAndRandomCorruption) {
  std::vector<std::vector<std::uint8_t>> files = {SmallFile(), Save(*Pattern(5, 3, pf16bit)),
                                                  Save(*IndexedPattern(9, 2, pf1bit, 2)),
                                                  Save(*IndexedPattern(5, 3, pf4bit, 16))};
  std::mt19937 random(12345);
  int loaded = 0, refused = 0;
  for (const auto& file : files) {
    std::vector<std::vector<std::uint8_t>> inputs;
    for (std::size_t n = 1; n < file.size(); ++n)
      inputs.emplace_back(file.begin(), file.begin() + std::ptrdiff_t(n));
    for (int i = 0; i < 400; ++i) {
      auto f = file;
      const int flips = 1 + int(random() % 4);
      for (int k = 0; k < flips; ++k) f[random() % 62] = std::uint8_t(random());
      inputs.push_back(std::move(f));
    }
    for (const auto& input : inputs) {
      TBitmap b;
      try {
        Load(b, input);
        ++loaded;
        for (int y = 0; y < b.Height(); ++y) (void)b.Pixel(b.Width() - 1, y);
      } catch (const EInvalidGraphic& e) {
        ++refused;
        EXPECT_EQ(std::string(e.what()).rfind("Bitmap image is not valid: ", 0), 0u) << e.what();
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace snapdeck
