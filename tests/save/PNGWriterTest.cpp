// The PNG writer judged by independent decoders: Pillow, ImageMagick and libpng's pngtopnm
// give back the capture's pixels at every screen depth and for every filter, pngcheck finds
// the file valid, 8-bit screens give an indexed file with the screen's palette, and a save
// without a picture writes nothing.

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/Exception.h"
#include "platform/Picture.h"
#include "save/PNGFilter.h"
#include "save/PNGWriter.h"
#include "save/ZlibStream.h"
#include "tests/save/CaptureFixtures.h"

namespace snapdeck {
namespace {

using namespace test;
namespace fs = std::filesystem;

TRgbImage DecodeWithImageMagick(const TTempDir& dir, const std::string& file) {
  const std::string raw = dir / "magick.ppm";
  if (RunCommand("convert " + Quote(file) + " -depth 8 ppm:" + Quote(raw)) != 0)
    throw std::runtime_error("ImageMagick could not decode " + file);
  return ReadPpm(raw);
}

TRgbImage DecodeWithPngtopnm(const TTempDir& dir, const std::string& file) {
  const std::string raw = dir / "pngtopnm.ppm";
  if (RunCommand("pngtopnm " + Quote(file) + " > " + Quote(raw)) != 0)
    throw std::runtime_error("pngtopnm could not decode " + file);
  return ReadPpm(raw);
}

// Every decoder gives Expected, and pngcheck passes the file.
void ExpectDecodesTo(const TTempDir& dir, const std::string& file, const TRgbImage& expected) {
  EXPECT_EQ(RunCommand("pngcheck -q " + Quote(file) + " >/dev/null"), 0) << file;
  for (const auto& decode : {DecodeWithPillow, DecodeWithImageMagick, DecodeWithPngtopnm}) {
    const TRgbImage back = decode(dir, file);
    EXPECT_EQ(back.Width, expected.Width);
    EXPECT_EQ(back.Height, expected.Height);
    EXPECT_TRUE(back.Pixels == expected.Pixels) << file;
  }
}

// IHDR's colour type and bit depth, and the PLTE entries as red, green, blue bytes.
struct THeader {
  int ColourType = -1;
  int BitDepth = -1;
  std::vector<std::uint8_t> Palette;
};

THeader ReadHeader(const std::vector<std::uint8_t>& png) {
  THeader header;
  if (png.size() < 33) return header;
  header.BitDepth = png[24];
  header.ColourType = png[25];
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 |
                               std::size_t(png[at + 2]) << 8 | png[at + 3];
    if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) == "PLTE")
      header.Palette.assign(png.begin() + long(at) + 8, png.begin() + long(at + 8 + length));
    at += length + 12;
  }
  return header;
}

// Rows that ask for every band coder, in runs longer than a band's segments: photograph-like
// noise, a smooth gradient, text on white.
TRgbImage MixedRowsImage() {
  const int width = 300;
  TRgbImage image = MakeSmoothImage(width, 420);
  unsigned state = 3;
  for (int y = 0; y < 420; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &image.Pixels[(std::size_t(y) * width + std::size_t(x)) * 3];
      if (y < 150) {
        for (int k = 0; k < 3; ++k)
          p[k] = std::uint8_t(p[k] / 2 + ((state = state * 1103515245u + 12345u) >> 25));
      } else if (y >= 300) {
        p[0] = p[1] = p[2] = (x * 7 + y * 3) % 13 < 3 ? 0 : 255;
      }
    }
  }
  return image;
}

TEST(PNGWriter, EveryScreenDepthDecodesToTheCapturesPixels) {
  TTempDir dir;
  for (const int bits : {32, 24, 16, 8}) {
    SCOPED_TRACE(bits);
    TPicture picture;
    picture.SetGraphic(MakeCapture(bits, MakeTestImage(67, 41, unsigned(bits))));
    const std::string file = dir / ("shot" + std::to_string(bits) + ".png");
    SavePNG(picture, file);
    // 16-bit screens give the colours of the capture's conversion to 24 bits; 8-bit screens
    // those of the palette.
    ExpectDecodesTo(dir, file, PixelsOf(picture.Bitmap()));

    const THeader header = ReadHeader(ReadFileBytes(file));
    EXPECT_EQ(header.BitDepth, 8);
    if (bits == 8) {
      EXPECT_EQ(header.ColourType, 3);
      std::vector<std::uint8_t> screen;
      const TPalette palette = picture.Bitmap().Palette();
      for (const TPaletteEntry& e : palette.Entries())
        screen.insert(screen.end(), {e.peRed, e.peGreen, e.peBlue});
      EXPECT_EQ(header.Palette, screen);
    } else {
      EXPECT_EQ(header.ColourType, 2);
    }
  }
}

// Each filter alone, over rows of screen-like blocks, gradients and noise, the first row
// included (which has no row above).
TEST(PNGWriter, EveryFilterDecodes) {
  TTempDir dir;
  const auto capture = MakeCapture(32, MakeTestImage(53, 19, 7));
  for (int filter = ftNone; filter <= ftPaeth; ++filter) {
    SCOPED_TRACE(filter);
    const std::string file = dir / ("filter" + std::to_string(filter) + ".png");
    TPNGOptions options;
    options.ForcedFilter = filter;
    WriteFileBytes(file, EncodePNG(*capture, options));
    ExpectDecodesTo(dir, file, PixelsOf(*capture));
  }
  // The chooser on a screen picture: flat blocks, text-like edges and smooth rows.
  TRgbImage screen = MakeSmoothImage(120, 60);
  for (int y = 20; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      std::uint8_t* p = &screen.Pixels[(std::size_t(y) * 120 + std::size_t(x)) * 3];
      p[0] = p[1] = p[2] = (x * 7 + y * 3) % 11 < 3 ? 0 : 255;
    }
  const auto mixed = MakeCapture(24, screen);
  WriteFileBytes(dir / "mixed.png", EncodePNG(*mixed));
  ExpectDecodesTo(dir, dir / "mixed.png", PixelsOf(*mixed));
}

// 1, 4 and 8-bit bitmaps keep their bits per pixel and indices: widths that end a row inside
// a byte, a bitmap without a palette (the fixed table of its depth), and indices beyond a
// short palette (black, as the conversion to 24 bits shows them).
TEST(PNGWriter, IndexedBitmapsKeepTheirIndices) {
  TTempDir dir;
  struct TCase {
    TPixelFormat Format;
    int Bits;
    int PaletteEntries;  // 0: none
  };
  const TCase cases[] = {
      {pf1bit, 1, 2}, {pf4bit, 4, 16}, {pf4bit, 4, 0}, {pf8bit, 8, 5}, {pf8bit, 8, 0}};
  for (const TCase& c : cases) {
    for (const int width : {1, 3, 7, 9}) {
      SCOPED_TRACE(std::to_string(c.Bits) + " bits, palette " + std::to_string(c.PaletteEntries) +
                   ", width " + std::to_string(width));
      TBitmap bitmap;
      bitmap.SetPixelFormat(c.Format);
      bitmap.SetSize(width, 5);
      if (c.PaletteEntries > 0) {
        std::vector<TPaletteEntry> entries;
        for (int i = 0; i < c.PaletteEntries; ++i)
          entries.push_back({std::uint8_t(40 * i + 10), std::uint8_t(255 - 30 * i), 77, 0});
        bitmap.SetPalette(TPalette(entries));
      }
      unsigned state = unsigned(width * 31 + c.Bits);
      for (int y = 0; y < 5; ++y) {
        auto row = bitmap.ScanLine(y);
        for (auto& byte : row) {
          state = state * 1103515245u + 12345u;
          byte = std::uint8_t(state >> 16);
        }
      }
      const std::string file = dir / "indexed.png";
      WriteFileBytes(file, EncodePNG(bitmap));
      ExpectDecodesTo(dir, file, PixelsOf(bitmap));
      const THeader header = ReadHeader(ReadFileBytes(file));
      EXPECT_EQ(header.ColourType, 3);
      EXPECT_EQ(header.BitDepth, c.Bits);
    }
  }
}

// Pictures compressed in bands on threads decode to the same pixels: true colour and indexed,
// bands of one row up to many rows, and rows that take every coder in one stream.
TEST(PNGWriter, BandsJoinIntoOneStream) {
  TTempDir dir;
  const auto screen = MakeCapture(32, MakeTestImage(211, 97, 5));
  const auto smooth = MakeCapture(24, MakeSmoothImage(64, 40));
  const auto indexed = MakeCapture(8, MakeTestImage(150, 33, 8));
  const auto mixed = MakeCapture(32, MixedRowsImage());
  for (const TBitmap* bitmap : {screen.get(), smooth.get(), indexed.get(), mixed.get()}) {
    for (const int bands : {1, 2, 3, 7, 40}) {
      SCOPED_TRACE(std::to_string(bitmap->Width()) + " wide, " + std::to_string(bands) + " bands");
      TPNGOptions options;
      options.Bands = bands;
      const std::string file = dir / "bands.png";
      WriteFileBytes(file, EncodePNG(*bitmap, options));
      ExpectDecodesTo(dir, file, PixelsOf(*bitmap));
    }
  }
}

// The joint between two deflate streams, for each kind of block libdeflate writes: stored
// (incompressible bytes), fixed codes (a few bytes) and dynamic codes, at fast and at thorough
// levels. The first stream made non-final, followed by the second, inflates to both inputs.
TEST(ZlibStream, DeflateStreamsOfEveryBlockKindJoin) {
  std::vector<std::uint8_t> noise(70000);
  unsigned state = 1;
  for (auto& byte : noise) byte = std::uint8_t((state = state * 1103515245u + 12345u) >> 16);
  std::vector<std::uint8_t> text;
  for (int i = 0; text.size() < 200000; ++i) {
    const std::string line = "row " + std::to_string(i % 97) + " of the screen\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  const std::vector<std::uint8_t> inputs[] = {noise, text, {'a', 'b', 'c'}, {}};
  for (const int level : {1, 6, 12}) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    auto deflate = [&](const std::vector<std::uint8_t>& in) {
      std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(compressor, in.size()));
      out.resize(
          libdeflate_deflate_compress(compressor, in.data(), in.size(), out.data(), out.size()));
      return out;
    };
    for (const auto& first : inputs) {
      for (const auto& second : inputs) {
        std::vector<std::uint8_t> joined = deflate(first);
        ASSERT_TRUE(MakeNonFinal(joined)) << "level " << level << ", " << first.size() << " bytes";
        const std::vector<std::uint8_t> rest = deflate(second);
        joined.insert(joined.end(), rest.begin(), rest.end());
        std::vector<std::uint8_t> expected = first;
        expected.insert(expected.end(), second.begin(), second.end());
        std::vector<std::uint8_t> back(expected.size() + 1);
        std::size_t size = 0;
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        EXPECT_EQ(libdeflate_deflate_decompress(inflater, joined.data(), joined.size(), back.data(),
                                                back.size(), &size),
                  LIBDEFLATE_SUCCESS);
        libdeflate_free_decompressor(inflater);
        back.resize(size);
        EXPECT_TRUE(back == expected)
            << "level " << level << ", " << first.size() << " + " << second.size() << " bytes";
      }
    }
    libdeflate_free_compressor(compressor);
  }
  std::vector<std::uint8_t> garbage = {0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(MakeNonFinal(garbage));
}

// The vector forms of the filters against their definition, on rows of random bytes of every
// width from 1 to 70 pixels (blocks of 16 bytes and every remainder), with a row above and as
// the first row (zeros above): the residue sums of all five filters, and each filter's bytes.
TEST(PNGFilter, VectorFormsEqualTheDefinition) {
  unsigned state = 7;
  auto next = [&] { return std::uint8_t((state = state * 1103515245u + 12345u) >> 16); };
  auto paeth = [](int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  for (std::size_t pixels = 1; pixels <= 70; ++pixels) {
    const std::size_t bytes = 3 * pixels;
    std::vector<std::uint8_t> row(bytes), above(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
      // Runs of equal bytes among the noise, so that ties between the predictors come up.
      row[i] = i % 7 < 3 ? 200 : next();
      above[i] = i % 5 < 2 ? 200 : next();
    }
    const std::vector<std::uint8_t> zeros(bytes, 0);
    for (const std::vector<std::uint8_t>* prior : {&std::as_const(above), &zeros}) {
      SCOPED_TRACE(std::to_string(pixels) + (prior == &zeros ? " pixels, first row" : " pixels"));
      std::uint64_t expected[5] = {};
      std::vector<std::vector<std::uint8_t>> filtered(5, std::vector<std::uint8_t>(bytes));
      for (std::size_t i = 0; i < bytes; ++i) {
        const int x = row[i], a = i >= 3 ? row[i - 3] : 0, b = (*prior)[i];
        const int c = i >= 3 ? (*prior)[i - 3] : 0;
        const int predicted[5] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
        for (int f = 0; f < 5; ++f) {
          const auto r = std::uint8_t(x - predicted[f]);
          filtered[std::size_t(f)][i] = r;
          expected[f] += r < 128 ? r : 256u - r;
        }
      }
      std::uint64_t sums[5];
      ResidueSums(row.data(), prior->data(), bytes, sums);
      for (int f = 0; f < 5; ++f) EXPECT_EQ(sums[f], expected[f]) << "filter " << f;
      for (int f = ftNone; f <= ftPaeth; ++f) {
        std::vector<std::uint8_t> out(bytes);
        FilterRow(TPNGFilter(f), row.data(), prior->data(), bytes, 3, out.data());
        EXPECT_EQ(out, filtered[std::size_t(f)]) << "filter " << f;
      }
    }
  }
}

// Parts from every band coder, one after another in every pairing, join into one zlib stream
// that zlib inflates to the input, its checksum included. One deflater kept for all of them
// gives each part the bytes a new one gives.
TEST(ZlibStream, BandsOfEveryCoderJoin) {
  std::vector<std::uint8_t> data;
  unsigned state = 11;
  for (int i = 0; data.size() < 300000; ++i) {
    const std::string line = "row " + std::to_string(i % 89) + " of the screen\n";
    data.insert(data.end(), line.begin(), line.end());
    for (int k = 0; k < 40; ++k) data.push_back(std::uint8_t((state = state * 69069u + 1) >> 24));
  }
  const TBandCoder coders[] = {{false, 6}, {false, 7}, {false, 8}, {true, 5}, {true, 9}};
  const std::size_t half = data.size() / 3;
  TDeflater kept;
  for (const TBandCoder& first : coders) {
    for (const TBandCoder& second : coders) {
      std::vector<std::vector<std::uint8_t>> parts = {
          kept.Deflate(data.data(), half, first, false),
          kept.Deflate(data.data() + half, data.size() - half, second, true)};
      EXPECT_EQ(parts[0], DeflateBand(data.data(), half, first, false));
      EXPECT_EQ(parts[1], DeflateBand(data.data() + half, data.size() - half, second, true));
      const std::vector<std::uint8_t> stream =
          JoinZlib(parts, std::uint32_t(libdeflate_adler32(1, data.data(), data.size())), 7);
      std::vector<std::uint8_t> back(data.size() + 1);
      uLongf size = uLongf(back.size());
      EXPECT_EQ(uncompress(back.data(), &size, stream.data(), uLong(stream.size())), Z_OK)
          << first.ZlibFiltered << first.Level << " then " << second.ZlibFiltered << second.Level;
      back.resize(size);
      EXPECT_TRUE(back == data);
    }
  }
}

// Threads fewer than the jobs take every job once, in turn, each thread under a worker number
// of its own below the thread count, and a job's failure comes back.
TEST(ZlibStream, ThreadsTakeJobsInTurn) {
  std::vector<std::atomic<int>> runs(23);
  std::mutex lock;
  std::map<std::size_t, std::set<std::thread::id>> threadsOfWorker;
  RunInParallel(
      runs.size(),
      [&](std::size_t i, std::size_t worker) {
        ++runs[i];
        const std::lock_guard<std::mutex> hold(lock);
        threadsOfWorker[worker].insert(std::this_thread::get_id());
      },
      3);
  for (const auto& count : runs) EXPECT_EQ(count.load(), 1);
  for (const auto& [worker, ids] : threadsOfWorker) {
    EXPECT_LT(worker, 3u);
    EXPECT_EQ(ids.size(), 1u) << "worker " << worker;
  }
  EXPECT_THROW(RunInParallel(
                   5,
                   [](std::size_t i, std::size_t) {
                     if (i == 3) throw std::runtime_error("job 3");
                   },
                   2),
               std::runtime_error);
}

// A bitmap filled band by band on another thread gives the bytes of the finished bitmap, at
// every screen depth, when the rows start as other pixels; a fill that stops half way gives
// nothing.
TEST(PNGWriter, EncodesRowsAsTheyArrive) {
  for (const int bits : {32, 24, 16, 8}) {
    SCOPED_TRACE(bits);
    // Large enough for several bands.
    const auto source = MakeCapture(bits, MakeTestImage(1000, 700, 3));
    const std::vector<std::uint8_t> expected = EncodePNG(*source);
    for (const int filled : {700, 350}) {
      TBitmap target;
      target.Assign(*source);
      for (int y = 0; y < target.Height(); ++y) {
        const auto line = target.ScanLine(y);
        std::fill(line.begin(), line.end(), std::uint8_t(0x5A));
      }
      TRowsReady ready;
      std::thread grab([&] {
        for (int y = 0; y < filled; y += 50) {
          for (int row = y; row < y + 50; ++row) {
            const auto from = source->ScanLine(row);
            std::copy(from.begin(), from.end(), target.ScanLine(row).begin());
          }
          ready.Publish(y + 50);
        }
        ready.Close();
      });
      const std::optional<std::vector<std::uint8_t>> png = EncodePNGAsRowsArrive(target, ready);
      grab.join();
      if (filled == target.Height()) {
        ASSERT_TRUE(png.has_value());
        EXPECT_TRUE(*png == expected);
      } else {
        EXPECT_FALSE(png.has_value());
      }
    }
  }
}

TEST(PNGWriter, NoPictureWritesNothing) {
  TTempDir dir;
  TPicture none;
  TPicture empty;
  empty.Bitmap();
  for (TPicture* picture : {&none, &empty}) {
    try {
      SavePNG(*picture, dir / "none.png");
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()), kPNGNoPicture);
    }
    EXPECT_FALSE(fs::exists(dir / "none.png"));
  }
}

}  // namespace
}  // namespace snapdeck
