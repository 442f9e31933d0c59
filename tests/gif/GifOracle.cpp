// giflib reads the files from memory; it knows nothing of this project's encoder.

#include "tests/gif/GifOracle.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace snapdeck::test {

namespace {

void PutWord(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

struct Reader {
  const Bytes* File;
  std::size_t Pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int count) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const std::size_t left = reader->File->size() - reader->Pos;
  const std::size_t n = std::min(left, static_cast<std::size_t>(count));
  std::memcpy(buffer, reader->File->data() + reader->Pos, n);
  reader->Pos += n;
  return static_cast<int>(n);
}

std::string GiflibError(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "giflib error " + std::to_string(code);
}

}  // namespace

Bytes WrapInGif(const Bytes& section, unsigned minCodeSize, unsigned width, unsigned height,
                bool interlaced) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  PutWord(out, width);
  PutWord(out, height);
  const unsigned tableBits = std::max(1u, minCodeSize);
  out.push_back(static_cast<std::uint8_t>(0x80 | 0x70 | (tableBits - 1)));
  out.push_back(0);  // background colour index
  out.push_back(0);  // pixel aspect ratio
  for (unsigned i = 0; i < (1u << tableBits); ++i) {
    const auto grey = static_cast<std::uint8_t>(i);
    out.insert(out.end(), {grey, grey, grey});
  }
  out.push_back(0x2C);
  PutWord(out, 0);
  PutWord(out, 0);
  PutWord(out, width);
  PutWord(out, height);
  out.push_back(interlaced ? 0x40 : 0x00);
  out.insert(out.end(), section.begin(), section.end());
  out.push_back(0x3B);
  return out;
}

DecodedFrame DecodeWithGiflib(const Bytes& file) {
  DecodedFrame frame;
  Reader reader{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
  if (gif == nullptr) {
    frame.Error = GiflibError(error);
    return frame;
  }
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  bool done = false;
  while (!done && frame.Error.empty()) {
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      frame.Error = GiflibError(gif->Error);
      break;
    }
    switch (record) {
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
          frame.Error = GiflibError(gif->Error);
          break;
        }
        const int width = gif->Image.Width;
        frame.Interlaced = gif->Image.Interlace;
        if (const ColorMapObject* map =
                gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap) {
          for (int i = 0; i < map->ColorCount; ++i)
            frame.ColorMap.insert(frame.ColorMap.end(),
                                  {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
        }
        for (int row = 0; row < gif->Image.Height; ++row) {
          Bytes line(static_cast<std::size_t>(width));
          if (DGifGetLine(gif, line.data(), width) == GIF_ERROR) {
            frame.Error = GiflibError(gif->Error);
            break;
          }
          frame.Rows.push_back(std::move(line));
        }
        done = true;
        break;
      }
      case EXTENSION_RECORD_TYPE: {
        // Extension blocks (a graphic control block, for one) are read past.
        int label = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &label, &block) == GIF_ERROR) {
          frame.Error = GiflibError(gif->Error);
          break;
        }
        while (block != nullptr) {
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            frame.Error = GiflibError(gif->Error);
            break;
          }
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
        done = true;
        break;
      default:
        frame.Error = "unexpected record";
        break;
    }
  }
  DGifCloseFile(gif, &error);
  if (!frame.Error.empty()) frame.Rows.clear();
  return frame;
}

SectionLayout ParseSection(const Bytes& section) {
  SectionLayout layout;
  if (section.empty()) return layout;
  layout.MinCodeSize = section[0];
  std::size_t pos = 1;
  while (pos < section.size()) {
    const std::size_t count = section[pos++];
    if (count == 0) {
      layout.Terminated = true;
      break;
    }
    layout.BlockSizes.push_back(count);
    const std::size_t n = std::min(count, section.size() - pos);
    layout.Data.insert(layout.Data.end(), section.begin() + static_cast<std::ptrdiff_t>(pos),
                       section.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  }
  layout.TrailingBytes = section.size() - pos;
  return layout;
}

std::vector<ReadCode> ReadCodes(const Bytes& data, unsigned minCodeSize) {
  const unsigned clear = 1u << minCodeSize;
  std::vector<ReadCode> codes;
  unsigned width = minCodeSize + 1;
  unsigned nextEntry = clear + 2;
  bool first = true;
  std::size_t bit = 0;
  while (bit + width <= data.size() * 8) {
    unsigned code = 0;
    for (unsigned i = 0; i < width; ++i, ++bit) {
      code |= ((data[bit / 8] >> (bit % 8)) & 1u) << i;
    }
    codes.push_back({code, width});
    if (code == clear + 1) break;
    if (code == clear) {
      width = minCodeSize + 1;
      nextEntry = clear + 2;
      first = true;
      continue;
    }
    if (!first && nextEntry < 4096) ++nextEntry;
    first = false;
    if (nextEntry == (1u << width) && width < 12) ++width;
  }
  return codes;
}

std::vector<unsigned> InterlacedRowOrder(unsigned height) {
  std::vector<unsigned> order;
  const unsigned starts[] = {0, 4, 2, 1};
  const unsigned steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (unsigned row = starts[pass]; row < height; row += steps[pass]) order.push_back(row);
  }
  return order;
}

Bytes PixelOrder(const Bytes& indices, unsigned width, unsigned height, bool interlaced) {
  if (!interlaced) return Bytes(indices.begin(), indices.begin() + std::size_t{width} * height);
  Bytes out;
  for (const unsigned row : InterlacedRowOrder(height)) {
    const auto first = indices.begin() + std::size_t{row} * width;
    out.insert(out.end(), first, first + width);
  }
  return out;
}

}  // namespace snapdeck::test
