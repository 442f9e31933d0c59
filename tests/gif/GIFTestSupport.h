#pragma once
// Helpers of the GIF model, import and writer tests: indexed and true-colour bitmaps built
// pixel by pixel, the bytes an image writes, and the two independent decoders (giflib
// in-process, Pillow through /usr/bin/python3) that give back the colours of every pixel of a
// GIF file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "tests/support/TestSupport.h"

namespace snapdeck::test {

// A bitmap of 1, 4 or 8 bits per pixel with the given colour table (none when empty) whose
// pixel (x, y) is Index(x, y).
std::unique_ptr<TBitmap> MakeIndexedBitmap(TPixelFormat Format, int Width, int Height,
                                           const std::vector<TPaletteEntry>& Palette,
                                           const std::function<int(int, int)>& Index);
// A 24-bit bitmap whose pixel (x, y) is Color(x, y) (0x00BBGGRR).
std::unique_ptr<TBitmap> MakeRGBBitmap(int Width, int Height,
                                       const std::function<TColor(int, int)>& Color);
// n palette entries, entry i = (i * 7, i * 13, i * 29) modulo 256.
std::vector<TPaletteEntry> TestPalette(int n);

// The bytes WriteGIFStream gives.
std::vector<std::uint8_t> WriteToMemory(TGIFImage& Image);

// A decoded GIF: the logical screen size and the colour of each pixel of the first frame
// (0x00BBGGRR), row after row, together with the frame's size.
struct TDecodedGIF {
  int Width = 0;
  int Height = 0;
  std::vector<TColor> Pixels;
};

// Decodes a file with giflib (DecodeWithGiflib); fails the current test (and returns an empty
// result) on a decoder error.
TDecodedGIF DecodeFileWithGiflib(const std::string& FileName);
// Decodes with Pillow; fails the current test on an error.
TDecodedGIF DecodeWithPillow(const std::string& FileName);
// The colours the frame's indices stand for, through the frame's active table.
std::vector<TColor> ExpectedColors(TGIFSubImage& Frame);

bool FileExists(const std::string& FileName);

// A PNG of the corpus (tests/support/Corpus.h) as a capture: a device-dependent bitmap, read
// through Pillow; null after a failure of the current test.
std::unique_ptr<TBitmap> LoadCorpusCapture(const std::filesystem::path& Png);

}  // namespace snapdeck::test
