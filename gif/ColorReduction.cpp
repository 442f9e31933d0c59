// The conversion of a bitmap to 8 bits per pixel and the octree palettes. Everything the
// conversion makes is owned by a local object, so that every path, failures included, releases
// it; only the result leaves.

#include "ColorReduction.h"

#include <array>
#include <vector>

#include "ColorLookup.h"
#include "ColorQuantizer.h"
#include "DIB.h"
#include "Ditherer.h"
#include "ReductionTexts.h"

namespace snapdeck {

namespace {

// Entries of the default palette that frame an octree palette: 0..9 at the start, 10..19 at
// the end.
constexpr int StaticColorsEach = 10;

std::vector<TRGBColor> ColorsOf(const TPalette& Palette) {
  std::vector<TRGBColor> colors;
  colors.reserve(static_cast<std::size_t>(Palette.Count()));
  for (const TPaletteEntry& e : Palette.Entries()) colors.push_back({e.peRed, e.peGreen, e.peBlue});
  return colors;
}

TPalette MakePalette(TPaletteMethod Method, TBitmap& Source, TDIBReader& Reader, int Bits,
                     const TPalette* GivenPalette) {
  switch (Method) {
    case pmSystem20:
      return DefaultPalette();
    case pmHalftone:
      return MakeHalftonePalette(&ScreenDevice());
    case pmFourGrays:
      return MakeFourGraysPalette();
    case pmBlackWhite:
      return MakeBlackWhitePalette();
    case pmGrayRamp:
      return MakeGrayRampPalette();
    case pmWebCube:
      return MakeWebCubePalette();
    case pmOctree:
      return BuildOctreePalette(Reader, 1 << Bits, TColorQuantizer::MaxDepth, false);
    case pmOctreeSystem:
      return BuildOctreePaletteOfBitmap(Source, 256, TColorQuantizer::MaxDepth, true);
    default:
      return GivenPalette != nullptr ? *GivenPalette : TPalette();
  }
}

std::unique_ptr<TColorLookup> MakeLookup(TPaletteMethod Method, const TPalette& Palette) {
  switch (Method) {
    case pmBlackWhite:
      return std::make_unique<TMonochromeLookup>();
    case pmGrayRamp:
      return std::make_unique<TGrayScaleLookup>();
    case pmWebCube:
      return std::make_unique<TNetscapeColorLookup>();
    default:
      return std::make_unique<TFastColorLookup>(ColorsOf(Palette));
  }
}

}  // namespace

TPalette BuildOctreePalette(TDIBReader& Reader, int Colors, int Depth, bool WithSystemColors) {
  return FramedOctreePalette(
      Colors, Depth, WithSystemColors,
      [&Reader](TColorQuantizer& Quantizer) { Quantizer.FeedImage(Reader); });
}

TPalette FramedOctreePalette(int Colors, int Depth, bool WithSystemColors,
                             const std::function<void(TColorQuantizer&)>& Feed) {
  std::vector<TPaletteEntry> entries(256);
  int entryCount = Colors;
  std::size_t offset = 0;
  if (WithSystemColors) {
    const TPalette& statics = DefaultPalette();
    for (int i = 0; i < StaticColorsEach; ++i) {
      entries[static_cast<std::size_t>(i)] = statics[i];
      entries[256 - StaticColorsEach + static_cast<std::size_t>(i)] = statics[StaticColorsEach + i];
    }
    Colors = 256 - 2 * StaticColorsEach;
    offset = StaticColorsEach;
    entryCount = 256;
  }
  std::array<TRGBColor, 256> exported;
  int n;
  {
    TColorQuantizer quantizer(Colors, Depth);
    Feed(quantizer);
    n = quantizer.ExportColors(std::span(exported).first(static_cast<std::size_t>(Colors)));
  }
  for (int i = 0; i < n; ++i) {
    const TRGBColor& c = exported[static_cast<std::size_t>(i)];
    entries[offset + static_cast<std::size_t>(i)] = {c.R, c.G, c.B, 0};
  }
  entries.resize(static_cast<std::size_t>(entryCount));
  return TPalette(std::move(entries));
}

TPalette BuildOctreePaletteOfBitmap(TBitmap& Bitmap, int Colors, int Depth, bool WithSystemColors) {
  TDIBReader reader(Bitmap, 24);
  return BuildOctreePalette(reader, Colors, Depth, WithSystemColors);
}

std::unique_ptr<TBitmap> ConvertToPaletted(TBitmap& Source, TPaletteMethod Method,
                                           TDitherKind PixelMapping, int Bits,
                                           const TPalette* GivenPalette) {
  // The palette has room for 256 entries: more bits would overrun it.
  if (Method == pmOctree && (Bits < 1 || Bits > 8)) throw GIFException(sInvalidPaletteBits);
  auto result = std::make_unique<TBitmap>();
  if (Method == pmKeepTrueColor) {
    result->ImportFrom(&Source);
    result->SetPixelFormat(pf24bit);
    return result;
  }
  TDIBReader reader(Source, 24);
  if (Method > pmGivenPalette) return result;
  const int width = Source.Width();
  const int height = Source.Height();
  // Before any palette is built, so that no octree of an empty image is exported.
  if (width == 0 || height == 0) throw GIFException(sInvalidImageDimensions);
  const TPalette palette = MakePalette(Method, Source, reader, Bits, GivenPalette);
  const std::unique_ptr<TColorLookup> lookup = MakeLookup(Method, palette);
  if (lookup->ColorCount() == 0) return result;
  const std::unique_ptr<TDitherEngine> ditherer = MakeDitherer(PixelMapping, width, *lookup);
  if (ditherer == nullptr) return result;
  TDIBWriter writer(*result, palette, width, height, 8);
  const std::uint8_t* aboveS = nullptr;
  const std::uint8_t* aboveD = nullptr;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = reader.ConstRowBits(y);
    std::uint8_t* d = writer.RowBits(y);
    ditherer->DitherRow(s, d, aboveS, aboveD);
    ditherer->StartNextLine();
    aboveS = s;
    aboveD = d;
  }
  writer.CommitToBitmap();
  return result;
}

}  // namespace snapdeck
