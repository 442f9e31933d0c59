// The one-pass save of a capture: on any number of threads it writes the bytes of the model's
// import and write, on the corpus and on pictures shaped to reach the edges of its bands and
// blocks; failures of the writing or of a band reach the caller; and the pieces it is built
// from (the worker team, the banded index rows) do each piece once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "GIFEncoder.h"
#include "GIFImage.h"
#include "GIFSavePipeline.h"
#include "WorkerTeam.h"
#include "platform/Bitmap.h"
#include "platform/Messages.h"
#include "platform/Stream.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/Corpus.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/ShortStream.h"

namespace snapdeck {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ModelBytes(TBitmap& Capture) {
  TGIFImage image;
  image.PaletteMethod = pmOctreeSystem;
  image.DataCoding = dcDictionary;
  image.ImportFrom(&Capture);
  return test::WriteToMemory(image);
}

Bytes PipelineBytes(TBitmap& Capture, unsigned Threads) {
  TMemoryStream stream;
  WriteCaptureGIF(Capture, stream, Threads);
  return stream.TakeBytes();
}

// Random colours: every level of the octree merges, and most cells of the lookup are met.
TColor Noise(int x, int y) {
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h & 0xFFFFFF;
}

// A screen: flat windows with text-like runs, rows that repeat the row above.
TColor Screen(int x, int y) {
  if ((x / 40 + y / 30) % 3 == 0) return 0xF0F0F0;
  if (y % 12 < 9 && (x * 7 + y) % 11 < 4) return Noise(x / 3, y / 12) & 0x3F3F3F;
  return 0x203040 + static_cast<TColor>((x / 64) << 16);
}

TColor Gradient(int x, int y) {
  return static_cast<TColor>((x * 255 / 4999) | ((y * 5) & 0xFF) << 8 |
                             (((x + y) / 7) & 0xFF) << 16);
}

struct TCase {
  const char* Name;
  int Width;
  int Height;
  std::function<TColor(int, int)> Color;
};

TEST(GIFSavePipeline, WritesTheModelsBytesOnAnyNumberOfThreads) {
  const TCase cases[] = {
      {"one pixel", 1, 1, Noise},
      {"one column", 1, 300, Noise},
      {"partial blocks", 37, 23, Noise},
      {"many colours, several bands", 300, 700, Noise},
      {"screen", 640, 480, Screen},
      {"wide rows, bands of a few rows", 5000, 40, Gradient},
      {"narrow and tall, one band per worker and more", 64, 3000, Screen},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A capture is a device-dependent bitmap, which the save switches to 24 bits.
    auto capture = [&] {
      auto bitmap = test::MakeRGBBitmap(c.Width, c.Height, c.Color);
      bitmap->SetPixelFormat(pfDevice);
      return bitmap;
    };
    const auto modelSource = capture();
    const Bytes expected = ModelBytes(*modelSource);
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      const auto source = capture();
      ASSERT_TRUE(PipelineServes(*source, pmOctreeSystem, dkPlainNearest, dcDictionary));
      EXPECT_EQ(PipelineBytes(*source, threads), expected);
      // The capture is left as the import leaves it: 24-bit, the same pixels.
      ASSERT_EQ(source->PixelFormat(), pf24bit);
      ASSERT_EQ(modelSource->PixelFormat(), pf24bit);
      for (int y = 0; y < c.Height; ++y) {
        const auto row = source->ConstScanLine(y);
        ASSERT_TRUE(std::equal(row.begin(), row.end(), modelSource->ConstScanLine(y).begin()))
            << "row " << y;
      }
    }
  }
}

TEST(GIFSavePipeline, CorpusBytesOnOneThreadAndOnMany) {
  const auto corpus = test::CorpusImages();
  if (corpus.empty()) GTEST_SKIP() << test::kNoCorpus;
  for (const auto& png : corpus) {
    SCOPED_TRACE(png.stem().string());
    const auto model = test::LoadCorpusCapture(png);
    ASSERT_NE(model, nullptr);
    const Bytes expected = ModelBytes(*model);
    for (const unsigned threads : {1u, 4u}) {
      const auto capture = test::LoadCorpusCapture(png);
      EXPECT_EQ(PipelineBytes(*capture, threads), expected) << threads << " threads";
    }
  }
}

TEST(GIFSavePipeline, ServesOnlyWhatTheModelWouldReduce) {
  const auto capture = test::MakeRGBBitmap(8, 8, Noise);
  EXPECT_TRUE(PipelineServes(*capture, pmOctreeSystem, dkPlainNearest, dcDictionary));
  EXPECT_FALSE(PipelineServes(*capture, pmOctree, dkPlainNearest, dcDictionary));
  EXPECT_FALSE(PipelineServes(*capture, pmOctreeSystem, dkDiffuseFloyd, dcDictionary));
  EXPECT_FALSE(PipelineServes(*capture, pmOctreeSystem, dkPlainNearest, dcRunLength));
  const auto indexed =
      test::MakeIndexedBitmap(pf8bit, 8, 8, test::TestPalette(4), [](int x, int) { return x % 4; });
  EXPECT_FALSE(PipelineServes(*indexed, pmOctreeSystem, dkPlainNearest, dcDictionary));
  TBitmap empty;
  EXPECT_FALSE(PipelineServes(empty, pmOctreeSystem, dkPlainNearest, dcDictionary));
  capture->SetTransparent(true);
  EXPECT_FALSE(PipelineServes(*capture, pmOctreeSystem, dkPlainNearest, dcDictionary));
}

// A disk that fills up in the middle of the image data stops the save with the stream's error
// while the workers are still mapping; nothing waits for ever.
TEST(GIFSavePipeline, AShortWriteEndsTheSave) {
  for (const unsigned threads : {1u, 4u}) {
    const auto capture = test::MakeRGBBitmap(300, 700, Noise);
    test::TShortStream stream(5000);
    EXPECT_THROW_EXACTLY(WriteCaptureGIF(*capture, stream, threads), EWriteError, kWriteError);
  }
}

TEST(WorkerTeam, RunsEachPieceOnceAndRaisesAFailure) {
  for (const unsigned workers : {0u, 1u, 5u}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    TWorkerTeam team(workers);
    std::vector<std::atomic<int>> runs(200);
    for (int job = 0; job < 3; ++job) {
      team.Run(runs.size(), [&](std::size_t i) { ++runs[i]; });
      team.Start(runs.size(), [&](std::size_t i) { ++runs[i]; });
      team.Wait();
    }
    for (const auto& n : runs) EXPECT_EQ(n.load(), 6);
    EXPECT_THROW_EXACTLY(team.Run(50,
                                  [](std::size_t i) {
                                    if (i == 17) throw std::runtime_error("piece 17");
                                  }),
                         std::runtime_error, "piece 17");
    // The team goes on after a failure.
    std::atomic<int> after{0};
    team.Run(10, [&](std::size_t) { ++after; });
    EXPECT_EQ(after.load(), 10);
  }
}

// The writer gets the bands in order, each made once, whoever makes them; alone, each band is
// made when it is asked for and sees the indices of the row above it.
TEST(BandedIndexRows, HandsOverEveryBandInOrder) {
  const std::uint32_t width = 1000, height = 333;
  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    TWorkerTeam team(workers);
    std::mutex lock;
    std::multiset<std::uint32_t> firstRows;
    bool aboveAlwaysGiven = true;
    TBandedIndexRows rows(
        team, width, height,
        [&](std::uint32_t First, std::uint32_t Count, std::uint8_t* Out,
            const std::uint8_t* AboveOut) {
          for (std::uint32_t y = 0; y < Count; ++y)
            std::fill_n(Out + std::size_t{y} * width, width, static_cast<std::uint8_t>(First + y));
          std::lock_guard guard(lock);
          firstRows.insert(First);
          if (First > 0 &&
              (AboveOut == nullptr || *AboveOut != static_cast<std::uint8_t>(First - 1)))
            aboveAlwaysGiven = false;
        });
    ASSERT_GT(height / rows.BandRows(), 2u);
    Bytes joined;
    for (std::span<const std::uint8_t> band; !(band = rows.Source()()).empty();)
      joined.insert(joined.end(), band.begin(), band.end());
    ASSERT_EQ(joined.size(), std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
      ASSERT_EQ(joined[std::size_t{y} * width], static_cast<std::uint8_t>(y)) << "row " << y;
    EXPECT_EQ(firstRows.size(), (height + rows.BandRows() - 1) / rows.BandRows());
    EXPECT_EQ(std::set<std::uint32_t>(firstRows.begin(), firstRows.end()).size(), firstRows.size());
    if (workers == 0) {
      EXPECT_TRUE(aboveAlwaysGiven);
    }
  }
}

// A band that fails reaches the frame's writer, after the bands before it.
TEST(BandedIndexRows, AFailingBandEndsTheEncoding) {
  for (const unsigned workers : {0u, 3u}) {
    TWorkerTeam team(workers);
    TBandedIndexRows rows(
        team, 2000, 300,
        [&](std::uint32_t First, std::uint32_t Count, std::uint8_t* Out, const std::uint8_t*) {
          if (First > 0) throw GIFException("band failed");
          std::fill_n(Out, std::size_t{Count} * 2000, 7);
        });
    TMemoryStream stream;
    EXPECT_THROW_EXACTLY(
        CreateGIFEncoder(dcDictionary)->EncodeImageFrom(stream, 8, 256, rows.Source(), 2000, 300),
        GIFException, "band failed");
  }
}

}  // namespace
}  // namespace snapdeck
