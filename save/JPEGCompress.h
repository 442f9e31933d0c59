#pragma once
// Baseline JPEG compression into memory with the fixed settings of the save command: quality
// 90, the floating-point DCT, the library's defaults otherwise (JFIF 1.01, YCbCr 4:2:0,
// standard Huffman tables).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/Exception.h"

namespace snapdeck {

// A failure reported by libjpeg: "JPEG error #%d" with the library's message code.
class EJPEG : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

inline constexpr const char* kJPEGErrorFormat = "JPEG error #%d";
inline constexpr int kJPEGQuality = 90;

// How the bytes of a row hold a pixel: red, green, blue; blue, green, red; or blue, green,
// red and an unused byte. The library reads each of them as it is, so red stays red without
// a copy of the row.
enum TJPEGPixels : std::uint8_t {
  jpRGB = 0,
  jpBGR = 1,
  jpBGRX = 2,
};

// Returns row Y of the image, counted from the top, Width pixels in the source's layout. It
// must not throw: it runs between calls into the library.
using TJPEGRowFunc = const std::uint8_t* (*)(const void* Context, int Y) noexcept;

struct TJPEGSource {
  int Width = 0;
  int Height = 0;
  TJPEGPixels Pixels = jpRGB;
  TJPEGRowFunc Row = nullptr;
  const void* Context = nullptr;
};

struct TJPEGData {
  struct FreeBytes {
    void operator()(unsigned char* bytes) const noexcept { std::free(bytes); }
  };
  std::unique_ptr<unsigned char, FreeBytes> Bytes;
  std::size_t Size = 0;
};

// Compresses Source into a new stream in memory. A source of width or height 0 gives no
// bytes at all. Throws EJPEG on any error of the library; warnings are ignored.
TJPEGData CompressJPEG(const TJPEGSource& Source);

}  // namespace snapdeck
