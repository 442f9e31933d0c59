#pragma once
// Independent decoders of animated GIF files for the tests: giflib (in-process, with the
// compositing of each frame onto the canvas done here by the rules of GIF89a: the transparent
// index leaves the canvas as it was, disposal 2 and 3 restore after the frame) and Pillow
// (through /usr/bin/python3, which composites itself). Both give every frame as the whole
// canvas, each pixel 0x00RRGGBB.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace snapdeck::test {

struct TAnimationFrame {
  std::vector<std::uint32_t> Pixels;  // the canvas after the frame, row after row
  int DelayMs = 0;
  // As the file stores the frame (giflib only).
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool LocalTable = false;
  int Disposal = 0;
  int TransparentIndex = -1;
  std::vector<std::uint8_t> Indices;  // the frame's own indices, row after row
};

struct TDecodedAnimation {
  int Width = 0;
  int Height = 0;
  int LoopCount = -1;  // the NETSCAPE2.0 loop count; -1 without the extension
  std::vector<TAnimationFrame> Frames;
  std::string Error;  // set when the decoder refused the file
};

TDecodedAnimation DecodeAnimationWithGiflib(const std::vector<std::uint8_t>& File);

// The same one frame at a time, for files too long to hold every canvas: Frame gets each frame
// (the canvas in Pixels) and the frame is dropped after it. The result holds no frames.
TDecodedAnimation DecodeAnimationWithGiflib(
    const std::vector<std::uint8_t>& File,
    const std::function<void(const TAnimationFrame&)>& Frame);
TDecodedAnimation DecodeAnimationWithPillow(const std::string& FileName);

}  // namespace snapdeck::test
