#pragma once
// Reduction of a true-colour bitmap to 8 bits per pixel: the palette a method names (fixed
// palettes, the octree palettes, a given palette), the lookup and the pixel mapping, and the
// conversion that ties them together.

#include <functional>
#include <memory>

#include "gif/GIFTypes.h"
#include "platform/Bitmap.h"
#include "platform/Palette.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

class TColorQuantizer;
class TDIBReader;

// A new 8-bit bitmap of Source's size whose colour table has 256 entries (the palette's, then
// black), each pixel the index the ditherer chose. Unless Method is pmKeepTrueColor (a 24-bit
// copy, Source unchanged), Source is switched to 24 bits per pixel and stays so. A method above
// pmGivenPalette, a dither kind above dkDiffuseBurkes or a palette without colours give an
// empty bitmap. GivenPalette serves pmGivenPalette only and may be null. pmOctree refuses Bits
// outside 1..8 with GIFException before anything else happens.
std::unique_ptr<TBitmap> ConvertToPaletted(TBitmap& Source, TPaletteMethod Method,
                                           TDitherKind PixelMapping, int Bits,
                                           const TPalette* GivenPalette);

// The octree palette of a 24-bit reader: Colors entries (the exported colours, then black), or
// with the static colours 256 entries: default palette entries 0..9, at most 236 exported
// colours from entry 10, black up to 245, default palette entries 10..19 at 246..255.
TPalette BuildOctreePalette(TDIBReader& Reader, int Colors, int Depth, bool WithSystemColors);
// The same with the feed left to Feed, which gets the quantizer (of Colors leaves, or 236 with
// the static colours, and Depth levels) to fill.
TPalette FramedOctreePalette(int Colors, int Depth, bool WithSystemColors,
                             const std::function<void(TColorQuantizer&)>& Feed);
// The same with a reader of its own on Bitmap (which is switched to 24 bits per pixel).
TPalette BuildOctreePaletteOfBitmap(TBitmap& Bitmap, int Colors, int Depth, bool WithSystemColors);

// The fixed palettes.
TPalette MakeFourGraysPalette();
TPalette MakeBlackWhitePalette();
TPalette MakeGrayRampPalette();
TPalette MakeWebCubePalette();
// The halftone palette of the screen; without a screen device EOutOfResources
// "Out of system resources".
TPalette MakeHalftonePalette(const IScreenDevice* Screen);

}  // namespace snapdeck
