// The BMP save of a 32-bit capture (SaveBMP: the bitmap's BMP output through the safe file
// writing, synced and renamed into place) against writing the same number of bytes to a file
// on the same file system: plainly, and as durably as the safe writing does.
//
// Usage: bench_bmp_save [CORPUS_FOLDER]

#include <filesystem>

#include "bench/BenchCorpus.h"
#include "platform/Picture.h"
#include "platform/Stream.h"
#include "save/BMPWriter.h"
#include "tools/ConvertInput.h"

int main(int argc, char** argv) {
  using namespace snapdeck;
  const bench::TCorpus corpus(argc > 1 ? argv[1] : SNAPDECK_CORPUS_DIR);
  const std::string ours = corpus.Scratch("ours.bmp");
  const std::string peer = corpus.Scratch("peer.bmp");
  for (const bench::TCorpusImage& entry : corpus.Images) {
    TMemoryStream file;
    file.LoadFromFile(entry.Ppm);
    auto bitmap = ReadInputImage(file.Memory());
    MakeCaptureOf(*bitmap, 32);
    TPicture picture;
    picture.SetGraphic(std::move(bitmap));
    SaveBMP(picture, ours);
    const std::vector<std::uint8_t> bytes(std::filesystem::file_size(ours), 0x5A);
    const int runs = bytes.size() > 16'000'000 ? 5 : 9;
    const std::string name = bench::ShortName(entry.Name) + " bmp save 32-bit";
    bench::PrintCase(
        name,
        bench::TimeBoth(
            runs, [&] { SaveBMP(picture, ours); }, [&] { bench::PlainWrite(peer, bytes); }),
        "plain-write");
    bench::PrintCase(
        name + " vs synced peer",
        bench::TimeBoth(
            runs, [&] { SaveBMP(picture, ours); }, [&] { bench::SyncedWrite(peer, bytes); }),
        "write+fsync+rename");
  }
  return 0;
}
