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

// Fills Row (Width x 3 bytes) with the image row Y, counted from the top, as red, green, blue.
// It must not throw: it runs between calls into the library.
using TJPEGRowFunc = void (*)(const void* Context, int Y, std::uint8_t* Row) noexcept;

struct TJPEGSource {
  int Width = 0;
  int Height = 0;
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
