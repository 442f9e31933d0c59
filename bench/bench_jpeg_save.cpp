// The JPEG save of a capture against the bare library call on the same pixels. For each
// corpus image, as a 32-bit capture: our compression into memory (CompressBitmapJPEG) against
// libjpeg with the same parameters on the image's red, green, blue rows in memory, and our
// whole save to a file (SaveJPG: safe writing, synced) against that library call plus a
// write of its bytes, plain and as durable as the safe writing. The bytes of both are compared
// once.
//
// Usage: bench_jpeg_save [CORPUS_FOLDER]

#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "bench/BenchCorpus.h"
#include "platform/Picture.h"
#include "platform/Stream.h"
#include "save/JPEGWriter.h"
#include "tools/ConvertInput.h"

namespace {

using namespace snapdeck;

struct TRgb {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Pixels;
};

TRgb RgbOf(const TBitmap& bitmap) {
  TRgb image{bitmap.Width(), bitmap.Height(), {}};
  image.Pixels.resize(std::size_t(image.Width) * image.Height * 3);
  for (int y = 0; y < image.Height; ++y) {
    const std::uint8_t* in = bitmap.ScanLine(y).data();
    std::uint8_t* out = &image.Pixels[std::size_t(y) * image.Width * 3];
    for (int x = 0; x < image.Width; ++x, in += 4, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return image;
}

// The bare library call: the same parameters, every row handed over at once.
std::vector<std::uint8_t> LibraryCompress(const TRgb& image) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(image.Width);
  info.image_height = JDIMENSION(image.Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  info.dct_method = JDCT_FLOAT;
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPROW> rows(std::size_t(image.Height));
  for (int y = 0; y < image.Height; ++y) {
    rows[std::size_t(y)] = const_cast<JSAMPROW>(&image.Pixels[std::size_t(y) * image.Width * 3]);
  }
  jpeg_write_scanlines(&info, rows.data(), JDIMENSION(image.Height));
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::TCorpus corpus(argc > 1 ? argv[1] : SNAPDECK_CORPUS_DIR);
  for (const bench::TCorpusImage& entry : corpus.Images) {
    TMemoryStream file;
    file.LoadFromFile(entry.Ppm);
    auto bitmap = ReadCapture(file.Memory(), 32);
    const TRgb rgb = RgbOf(*bitmap);
    TPicture picture;
    picture.SetGraphic(std::move(bitmap));
    const TBitmap& capture = picture.Bitmap();

    const TJPEGData ours = CompressBitmapJPEG(capture);
    const std::vector<std::uint8_t> peer = LibraryCompress(rgb);
    if (ours.Size != peer.size() || std::memcmp(ours.Bytes.get(), peer.data(), peer.size()) != 0) {
      std::fprintf(stderr, "%s: our bytes differ from the library's\n", entry.Name.c_str());
      return 1;
    }
    const int runs = rgb.Width * rgb.Height > 4'000'000 ? 5 : 9;
    const std::string name = bench::ShortName(entry.Name);
    bench::PrintCase(name + " jpeg in memory",
                     bench::TimeBoth(
                         runs, [&] { CompressBitmapJPEG(capture); }, [&] { LibraryCompress(rgb); }),
                     "libjpeg");
    const std::string target = corpus.Scratch("bench.jpg");
    const std::string peerFile = corpus.Scratch("peer.jpg");
    bench::PrintCase(name + " jpeg save to file",
                     bench::TimeBoth(
                         runs, [&] { SaveJPG(picture, target); },
                         [&] { bench::PlainWrite(peerFile, LibraryCompress(rgb)); }),
                     "libjpeg+write");
    bench::PrintCase(name + " jpeg save to file vs synced peer",
                     bench::TimeBoth(
                         runs, [&] { SaveJPG(picture, target); },
                         [&] { bench::SyncedWrite(peerFile, LibraryCompress(rgb)); }),
                     "libjpeg+write+fsync+rename");
  }
  return 0;
}
