#pragma once
// The blocks of an animated GIF89a file that the animation writer puts around each frame's
// image data: the header with the logical screen and room for the global colour table, the
// loop extension, and the graphic control extension, image descriptor and local colour table
// that open a frame.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace snapdeck {

class TStream;

// Where the global colour table starts: after the signature, the version and the logical
// screen descriptor.
inline constexpr std::int64_t kGlobalTableOffset = 13;

// A frame's place on the logical screen.
struct TGIFFrameRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Empty() const { return Width <= 0 || Height <= 0; }
};

// Header, Logical Screen Descriptor (a global table of 256 entries), the table itself as
// zeros, and the NETSCAPE2.0 application extension that loops for ever.
void WriteAnimationHeader(TStream& Stream, int Width, int Height);

// Appends a frame's Graphic Control Extension (do not dispose, the transparent index, a delay
// of 0 to be set by SetFrameDelay), Image Descriptor and, when LocalTable is not empty, its
// Local Color Table of 2^TableBits entries (black beyond the given ones).
void AppendFrameHead(std::vector<std::uint8_t>& Out, const TGIFFrameRect& Rect,
                     std::uint8_t TransparentIndex, std::span<const std::uint8_t> LocalTable,
                     int TableBits);
// Sets the delay of the frame that Out starts with, in hundredths of a second.
void SetFrameDelay(std::span<std::uint8_t> Frame, std::uint16_t Delay);
// Sets the delay of the frame already written at FrameStart of Stream; the stream's position
// afterwards is the one before.
void WriteFrameDelay(TStream& Stream, std::int64_t FrameStart, std::uint16_t Delay);

// The number of bits of a table that holds Count entries: 1 to 8, at least MinBits.
int TableBitsFor(int Count, int MinBits);

}  // namespace snapdeck
