// The BMP save of a 32-bit capture (SaveBMP: the bitmap's BMP output through the safe file
// writing) against writing the same number of bytes to a file on the same file system. To a
// new name (the files of the run before removed untimed), against a plain write of a new
// file: goal at most 1.3 times its time (ratio 0.77). Replacing an existing file, which syncs
// it, against a write as durable: a new file written, synced, renamed over it, the folder synced.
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
    auto bitmap = ReadCapture(file.Memory(), 32);
    TPicture picture;
    picture.SetGraphic(std::move(bitmap));
    SaveBMP(picture, ours);
    const std::vector<std::uint8_t> bytes(std::filesystem::file_size(ours), 0x5A);
    const int runs = bytes.size() > 16'000'000 ? 5 : 9;
    const std::string name = bench::ShortName(entry.Name) + " bmp save 32-bit";
    const auto removeBoth = [&] {
      std::remove(ours.c_str());
      std::remove(peer.c_str());
    };
    bench::PrintCase(name + " to a new name",
                     bench::TimeBoth(
                         runs, [&] { SaveBMP(picture, ours); },
                         [&] { bench::PlainWrite(peer, bytes); }, removeBoth),
                     "plain-write", 1 / 1.3);
    SaveBMP(picture, ours);
    bench::PrintCase(
        name + " replacing a file vs synced peer",
        bench::TimeBoth(
            runs, [&] { SaveBMP(picture, ours); }, [&] { bench::SyncedWrite(peer, bytes); }),
        "write+fsync+rename");
  }
  return 0;
}
