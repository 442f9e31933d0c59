#pragma once
// The check that every GIF benchmark makes of what it timed: the file (or the image data) is
// decoded with giflib and compared with what went in, exactly for indices, by the peak
// signal-to-noise ratio for colours.

#include <gif_lib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace snapdeck::bench {

// The first frame of a GIF: its size, its indices and their colours (red, green, blue).
struct TDecodedFrame {
  bool Ok = false;
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Indices;
  std::vector<std::uint8_t> RGB;
};

namespace detail {

struct TMemoryInput {
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t At = 0;
};

inline int ReadMemory(GifFileType* Gif, GifByteType* Out, int Count) {
  auto* in = static_cast<TMemoryInput*>(Gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(Count), in->Size - in->At);
  std::memcpy(Out, in->Data + in->At, n);
  in->At += n;
  return static_cast<int>(n);
}

inline TDecodedFrame Slurp(GifFileType* Gif) {
  TDecodedFrame frame;
  if (Gif == nullptr) return frame;
  int error = 0;
  if (DGifSlurp(Gif) == GIF_OK && Gif->ImageCount > 0) {
    const SavedImage& image = Gif->SavedImages[0];
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : Gif->SColorMap;
    frame.Width = image.ImageDesc.Width;
    frame.Height = image.ImageDesc.Height;
    const std::size_t count = static_cast<std::size_t>(frame.Width) * frame.Height;
    frame.Indices.assign(image.RasterBits, image.RasterBits + count);
    frame.RGB.resize(3 * count);
    frame.Ok = map != nullptr;
    for (std::size_t i = 0; frame.Ok && i < count; ++i) {
      const int index = frame.Indices[i];
      if (index >= map->ColorCount) {
        frame.Ok = false;
        break;
      }
      frame.RGB[3 * i] = map->Colors[index].Red;
      frame.RGB[3 * i + 1] = map->Colors[index].Green;
      frame.RGB[3 * i + 2] = map->Colors[index].Blue;
    }
  }
  DGifCloseFile(Gif, &error);
  return frame;
}

}  // namespace detail

inline TDecodedFrame DecodeGifFile(const std::string& Name) {
  int error = 0;
  return detail::Slurp(DGifOpenFileName(Name.c_str(), &error));
}

inline TDecodedFrame DecodeGifMemory(const std::vector<std::uint8_t>& Bytes) {
  detail::TMemoryInput input{Bytes.data(), Bytes.size()};
  int error = 0;
  return detail::Slurp(DGifOpen(&input, detail::ReadMemory, &error));
}

// The peak signal-to-noise ratio in dB of B against A, both red, green, blue bytes of the same
// size; infinity when they are equal, NaN when their sizes differ.
inline double Psnr(const std::vector<std::uint8_t>& A, const std::vector<std::uint8_t>& B) {
  if (A.size() != B.size() || A.empty()) return NAN;
  double squares = 0;
  for (std::size_t i = 0; i < A.size(); ++i) {
    const double d = double(A[i]) - double(B[i]);
    squares += d * d;
  }
  if (squares == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 * double(A.size()) / squares);
}

}  // namespace snapdeck::bench
