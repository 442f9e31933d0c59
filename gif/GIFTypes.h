#pragma once
// Settings and the exception class shared by every concern of the GIF encoder: the one-byte
// enumerations that pick the palette, the pixel mapping and the image data coding.

#include <cstdint>

#include "platform/Exception.h"

namespace snapdeck {

// The exception of the GIF encoder; its texts are fixed and tested exactly.
class GIFException : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

// Which palette a bitmap that is not 1, 4 or 8 bits per pixel is reduced to.
enum TPaletteMethod : std::uint8_t {
  pmKeepTrueColor = 0,
  pmSystem20 = 1,
  pmHalftone = 2,
  pmFourGrays = 3,
  pmBlackWhite = 4,
  pmGrayRamp = 5,
  pmWebCube = 6,
  pmOctree = 7,
  pmOctreeSystem = 8,
  pmGivenPalette = 9,
};

// How each pixel is mapped to a palette entry.
enum TDitherKind : std::uint8_t {
  dkPlainNearest = 0,
  dkDiffuseFloyd = 1,
  dkDiffuseStucki = 2,
  dkDiffuseSierra = 3,
  dkDiffuseJarvis = 4,
  dkDiffuseStevenson = 5,
  dkDiffuseBurkes = 6,
};

// Which encoder writes a frame's image data; any value other than dcRunLength selects the
// dictionary (LZW) encoder.
enum TDataCoding : std::uint8_t {
  dcDictionary = 0,
  dcRunLength = 1,
};

}  // namespace snapdeck
