// Times the dictionary encoder against giflib's EGifPutLine and against cgif (through its write
// callback) on the index data of the corpus images, all writing to memory, one thread, called
// in turns; each file is then decoded with giflib and must give back the indices. The index data is
// what the save path encodes: each capture reduced to 256 colours with pmOctreeSystem and plain
// nearest mapping.
// Usage: bench_lzw [CORPUS_DIR]   (or SNAPDECK_CORPUS=DIR; by default the shared corpus beside
// the checkout) prints "image: ours A ms, giflib B ms, ratio B/A" and the same for cgif per image,
// with the goal beside each ratio.

#include <cgif.h>
#include <gif_lib.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ColorReduction.h"
#include "GIFEncoder.h"
#include "bench/BenchCorpus.h"
#include "bench/BenchGoals.h"
#include "bench/GifCheck.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TIndexImage {
  unsigned Width = 0;
  unsigned Height = 0;
  Bytes Indices;
};

TIndexImage ReducedIndices(const std::string& bmpFile) {
  snapdeck::TBitmap capture;
  capture.LoadFromFile(bmpFile);
  const std::unique_ptr<snapdeck::TBitmap> reduced = snapdeck::ConvertToPaletted(
      capture, snapdeck::pmOctreeSystem, snapdeck::dkPlainNearest, 8, nullptr);
  TIndexImage image;
  image.Width = static_cast<unsigned>(reduced->Width());
  image.Height = static_cast<unsigned>(reduced->Height());
  for (int y = 0; y < reduced->Height(); ++y) {
    const auto row = reduced->ConstScanLine(y).first(image.Width);
    image.Indices.insert(image.Indices.end(), row.begin(), row.end());
  }
  return image;
}

// Our image data section inside the smallest file around it (a global table of 256 greys), so
// that giflib can decode it.
Bytes EncodeOurs(const TIndexImage& image) {
  snapdeck::TMemoryStream stream;
  const auto w = static_cast<std::uint8_t>(image.Width),
             wHigh = static_cast<std::uint8_t>(image.Width >> 8);
  const auto h = static_cast<std::uint8_t>(image.Height),
             hHigh = static_cast<std::uint8_t>(image.Height >> 8);
  Bytes head = {'G', 'I', 'F', '8', '9', 'a', w, wHigh, h, hHigh, 0xF7, 0, 0};
  for (unsigned i = 0; i < 256; ++i) head.insert(head.end(), 3, static_cast<std::uint8_t>(i));
  const Bytes descriptor = {0x2C, 0, 0, 0, 0, w, wHigh, h, hHigh, 0};
  head.insert(head.end(), descriptor.begin(), descriptor.end());
  stream.WriteBuffer(head.data(), static_cast<std::int64_t>(head.size()));
  snapdeck::CreateGIFEncoder(snapdeck::dcDictionary)
      ->EncodeImage(stream, 8, 256, image.Indices, false, image.Width, image.Height);
  const std::uint8_t trailer = 0x3B;
  stream.WriteBuffer(&trailer, 1);
  return stream.TakeBytes();
}

int WriteToMemory(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

Bytes EncodeGiflib(const TIndexImage& image) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
  if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
  std::vector<GifColorType> colours(256);
  for (unsigned i = 0; i < 256; ++i) {
    const auto grey = static_cast<GifByteType>(i);
    colours[i] = {grey, grey, grey};
  }
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  const int width = static_cast<int>(image.Width);
  const int height = static_cast<int>(image.Height);
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_ERROR &&
            EGifPutLine(gif, const_cast<GifPixelType*>(image.Indices.data()), width * height) !=
                GIF_ERROR;
  ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error("giflib failed");
  return out;
}

int AppendToMemory(void* context, const std::uint8_t* data, const std::size_t count) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), data, data + count);
  return CGIF_OK;
}

// cgif with the same 256-entry table as a global one and the same indices.
Bytes EncodeCgif(const TIndexImage& image) {
  Bytes out;
  std::vector<std::uint8_t> palette(3 * 256);
  for (unsigned i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = i;
  CGIF_Config config{};
  config.pGlobalPalette = palette.data();
  config.numGlobalPaletteEntries = 256;
  config.width = static_cast<std::uint16_t>(image.Width);
  config.height = static_cast<std::uint16_t>(image.Height);
  config.pWriteFn = AppendToMemory;
  config.pContext = &out;
  CGIF* gif = cgif_newgif(&config);
  if (gif == nullptr) throw std::runtime_error("cgif_newgif failed");
  CGIF_FrameConfig frame{};
  frame.pImageData = const_cast<std::uint8_t*>(image.Indices.data());
  const int added = cgif_addframe(gif, &frame);
  if (cgif_close(gif) != CGIF_OK || added != CGIF_OK) throw std::runtime_error("cgif failed");
  return out;
}

// What each encoder wrote decodes to the indices it was given.
const char* Decoded(const Bytes& file, const TIndexImage& image) {
  const snapdeck::bench::TDecodedFrame frame = snapdeck::bench::DecodeGifMemory(file);
  return frame.Ok && frame.Indices == image.Indices ? "gives back the indices"
                                                    : "does NOT give back the indices";
}

void PrintWithGoal(const std::string& name, const snapdeck::bench::TTimes& t, const char* peer) {
  const double ratio = t.Peer / t.Ours;
  std::printf("%s: ours %.2f ms, %s %.2f ms, ratio %.2f%s\n", name.c_str(), t.Ours, peer, t.Peer,
              ratio, snapdeck::bench::GoalText("lzw", peer, name, ratio).c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const char* fromEnvironment = std::getenv("SNAPDECK_CORPUS");
  const std::string folder = argc > 1                     ? argv[1]
                             : fromEnvironment != nullptr ? fromEnvironment
                                                          : SNAPDECK_CORPUS_DIR;
  snapdeck::bench::TCorpus corpus(folder);
  for (const auto& file : corpus.Images) {
    const TIndexImage image = ReducedIndices(file.Bmp);
    Bytes ours, giflib, cgif;
    PrintWithGoal(file.Name,
                  snapdeck::bench::TimeBoth(
                      15, [&] { ours = EncodeOurs(image); }, [&] { giflib = EncodeGiflib(image); }),
                  "giflib");
    PrintWithGoal(file.Name,
                  snapdeck::bench::TimeBoth(
                      15, [&] { ours = EncodeOurs(image); }, [&] { cgif = EncodeCgif(image); }),
                  "cgif");
    std::printf("  decoded: ours %s (%zu bytes), giflib %s (%zu), cgif %s (%zu)\n",
                Decoded(ours, image), ours.size(), Decoded(giflib, image), giflib.size(),
                Decoded(cgif, image), cgif.size());
  }
  return 0;
}
