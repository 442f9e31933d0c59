// Helpers of the GIF tests: bitmaps built pixel by pixel, in-memory and short streams, and the
// giflib and Pillow decoders used as oracles.

#include "tests/gif/GIFTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Palette.h"
#include "tests/gif/GifOracle.h"
#include "tests/support/TempDir.h"

namespace snapdeck::test {

std::unique_ptr<TBitmap> MakeIndexedBitmap(TPixelFormat Format, int Width, int Height,
                                           const std::vector<TPaletteEntry>& Palette,
                                           const std::function<int(int, int)>& Index) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(Format);
  bitmap->SetSize(Width, Height);
  if (!Palette.empty()) bitmap->SetPalette(TPalette(Palette));
  const int bits = BitsOfPixelFormat(Format);
  for (int y = 0; y < Height; ++y) {
    std::span<std::uint8_t> row = bitmap->ScanLine(y);
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < Width; ++x) {
      const int v = Index(x, y);
      if (bits == 8) {
        row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
      } else if (bits == 4) {
        row[static_cast<std::size_t>(x / 2)] |=
            static_cast<std::uint8_t>(x % 2 == 0 ? (v & 15) << 4 : (v & 15));
      } else {
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8));
      }
    }
  }
  return bitmap;
}

std::unique_ptr<TBitmap> MakeRGBBitmap(int Width, int Height,
                                       const std::function<TColor(int, int)>& Color) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(Width, Height);
  for (int y = 0; y < Height; ++y) {
    std::span<std::uint8_t> row = bitmap->ScanLine(y);
    for (int x = 0; x < Width; ++x) {
      const TColor c = Color(x, y);
      row[static_cast<std::size_t>(x) * 3] = GetBValue(c);
      row[static_cast<std::size_t>(x) * 3 + 1] = GetGValue(c);
      row[static_cast<std::size_t>(x) * 3 + 2] = GetRValue(c);
    }
  }
  return bitmap;
}

std::vector<TPaletteEntry> TestPalette(int n) {
  std::vector<TPaletteEntry> entries;
  for (int i = 0; i < n; ++i) {
    entries.push_back(TPaletteEntry{static_cast<std::uint8_t>(i * 7),
                                    static_cast<std::uint8_t>(i * 13),
                                    static_cast<std::uint8_t>(i * 29), 0});
  }
  return entries;
}

std::vector<std::uint8_t> WriteToMemory(TGIFImage& Image) {
  TMemoryStream stream;
  Image.WriteGIFStream(stream);
  return stream.TakeBytes();
}

TDecodedGIF DecodeFileWithGiflib(const std::string& FileName) {
  TDecodedGIF result;
  const DecodedFrame frame = DecodeWithGiflib(ReadFileBytes(FileName));
  if (!frame.Error.empty()) {
    ADD_FAILURE() << "giflib cannot decode " << FileName << ": " << frame.Error;
    return result;
  }
  result.Height = static_cast<int>(frame.Rows.size());
  result.Width = frame.Rows.empty() ? 0 : static_cast<int>(frame.Rows[0].size());
  const std::size_t colors = frame.ColorMap.size() / 3;
  const auto width = static_cast<std::size_t>(result.Width);
  result.Pixels.resize(width * frame.Rows.size());
  // The rows come in the order the file stores them; the pixels go in display order.
  const std::vector<unsigned> order = InterlacedRowOrder(static_cast<unsigned>(frame.Rows.size()));
  for (std::size_t stored = 0; stored < frame.Rows.size(); ++stored) {
    const std::size_t y = frame.Interlaced ? order[stored] : stored;
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t index = frame.Rows[stored][x];
      if (index >= colors) {
        ADD_FAILURE() << "index " << index << " outside the colour table at pixel " << x << ","
                      << y;
        return result;
      }
      const std::uint8_t* c = &frame.ColorMap[3 * index];
      result.Pixels[y * width + x] = RGB(c[0], c[1], c[2]);
    }
  }
  return result;
}

TDecodedGIF DecodeWithPillow(const std::string& FileName) {
  TDecodedGIF result;
  const std::string out = FileName + ".pillow.rgb";
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.seek(0)\n"
      "rgb = im.convert('RGB')\n"
      "with open(sys.argv[2], 'wb') as f:\n"
      "    f.write(b'%d %d\\n' % rgb.size)\n"
      "    f.write(rgb.tobytes())\n";
  const std::string scriptFile = FileName + ".pillow.py";
  std::ofstream(scriptFile) << script;
  if (RunCommand("/usr/bin/python3 '" + scriptFile + "' '" + FileName + "' '" + out + "'") != 0) {
    ADD_FAILURE() << "Pillow cannot decode " << FileName;
    return result;
  }
  const std::vector<std::uint8_t> bytes = ReadFileBytes(out);
  std::remove(out.c_str());
  std::remove(scriptFile.c_str());
  const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
  if (newline == bytes.end()) {
    ADD_FAILURE() << "Pillow wrote no header";
    return result;
  }
  std::sscanf(std::string(bytes.begin(), newline).c_str(), "%d %d", &result.Width, &result.Height);
  const std::size_t count =
      static_cast<std::size_t>(result.Width) * static_cast<std::size_t>(result.Height);
  auto at = newline + 1;
  if (static_cast<std::size_t>(bytes.end() - at) != count * 3) {
    ADD_FAILURE() << "Pillow gave " << (bytes.end() - at) << " bytes for " << count << " pixels";
    return result;
  }
  result.Pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i, at += 3) result.Pixels[i] = RGB(at[0], at[1], at[2]);
  return result;
}

std::vector<TColor> ExpectedColors(TGIFSubImage& Frame) {
  TGIFColorMap& map = Frame.ActiveMap();
  std::vector<TColor> colors;
  colors.reserve(Frame.IndexBuffer.size());
  for (std::uint8_t index : Frame.IndexBuffer) {
    const std::uint8_t* t = &map.Triplets[static_cast<std::size_t>(index) * 3];
    colors.push_back(RGB(t[0], t[1], t[2]));
  }
  return colors;
}

bool FileExists(const std::string& FileName) {
  return std::filesystem::exists(FileName);
}

std::unique_ptr<TBitmap> LoadCorpusCapture(const std::filesystem::path& Png) {
  test::TTempDir dir;
  const std::string bmp = dir / "capture.bmp";
  if (RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                 "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'BMP')\" '" +
                 Png.string() + "' '" + bmp + "'") != 0) {
    ADD_FAILURE() << "Pillow could not read " << Png;
    return nullptr;
  }
  TMemoryStream stream;
  stream.LoadFromFile(bmp);
  stream.SetPosition(0);
  auto capture = std::make_unique<TBitmap>();
  capture->LoadFromStream(stream);
  // A capture is a device-dependent bitmap.
  capture->SetPixelFormat(pfDevice);
  return capture;
}

}  // namespace snapdeck::test
