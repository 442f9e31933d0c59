#pragma once
// Test helpers around the image data section: wrapping a section in the smallest GIF file
// that holds it, decoding that file with giflib, and the order in which an interlaced frame's
// rows are stored.

#include <cstdint>
#include <string>
#include <vector>

namespace snapdeck::test {

using Bytes = std::vector<std::uint8_t>;

// A GIF89a file of one frame of Width x Height at (0, 0) whose image data is Section, with a
// global colour table of 2^MinCodeSize grey entries.
Bytes WrapInGif(const Bytes& section, unsigned minCodeSize, unsigned width, unsigned height,
                bool interlaced);

// The first frame's indices as giflib decodes them, rows in the order they are stored in the
// file, and the colour table that applies to them (the frame's own, else the global one) as
// red, green, blue triplets; extension blocks are read past. Error is set (and the rows are
// empty) when giflib refuses the file.
struct DecodedFrame {
  std::vector<Bytes> Rows;
  Bytes ColorMap;
  bool Interlaced = false;
  std::string Error;
};
DecodedFrame DecodeWithGiflib(const Bytes& file);

// The parts of an image data section: the minimum code size, the count of each data
// sub-block, their data run together, and whether a zero-length block ended the section.
struct SectionLayout {
  unsigned MinCodeSize = 0;
  std::vector<std::size_t> BlockSizes;
  Bytes Data;
  bool Terminated = false;
  std::size_t TrailingBytes = 0;  // bytes after the terminator
};
SectionLayout ParseSection(const Bytes& section);

// The codes of LZW data as a decoder reads them: the width starts at MinCodeSize + 1 after
// each clear code and grows by one when the decoder's next entry no longer fits, up to 12.
// Reading stops after the end code.
struct ReadCode {
  unsigned Code;
  unsigned Width;
};
std::vector<ReadCode> ReadCodes(const Bytes& data, unsigned minCodeSize);

// The rows of a frame of the given height in the order an interlaced frame stores them.
std::vector<unsigned> InterlacedRowOrder(unsigned height);

// The indices of a frame (rows top to bottom) in the order they are encoded.
Bytes PixelOrder(const Bytes& indices, unsigned width, unsigned height, bool interlaced);

}  // namespace snapdeck::test
