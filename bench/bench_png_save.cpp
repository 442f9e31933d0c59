// The PNG save of a capture against what other screenshot tools write with: Qt's
// QImage::save(name, "PNG") and Pillow's default Image.save(name), on the same pixels, each
// run writing a new file. Ours is the save command's writer (SavePNG, through the safe file
// writing) on the 32-bit capture. Prints the time ratio against each peer and the size of the
// files, with the goal beside each: 3 times faster than either peer, and a file no larger than
// the smaller of theirs, on p1, p2, p3 and p8; the other images are reported.
//
// Usage: bench_png_save [CORPUS_FOLDER]

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/BenchCorpus.h"
#include "platform/Picture.h"
#include "platform/Stream.h"
#include "save/PNGWriter.h"
#include "tools/ConvertInput.h"

namespace {

using namespace snapdeck;
namespace fs = std::filesystem;

struct TPillow {
  double Ms = 0;
  std::uintmax_t Size = 0;
};

// Pillow's times and sizes by image name, measured by the Python script on the same PPM files.
std::map<std::string, TPillow> PillowSaves(const std::string& ppmFolder, const std::string& scratch,
                                           int runs) {
  std::map<std::string, TPillow> saves;
  const std::string command = "/usr/bin/python3 '" SNAPDECK_BENCH_DIR "/png_save_pillow.py' '" +
                              ppmFolder + "' '" + scratch + "' " + std::to_string(runs);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return saves;
  std::string output;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  std::istringstream lines(output);
  std::string name;
  TPillow save;
  while (lines >> name >> save.Ms >> save.Size) saves[name] = save;
  return saves;
}

// The capture's pixels as Qt holds a screenshot: 32 bits a pixel, blue, green, red, unused.
QImage QtImageOf(const TBitmap& capture) {
  QImage image(capture.Width(), capture.Height(), QImage::Format_RGB32);
  for (int y = 0; y < capture.Height(); ++y) {
    std::memcpy(image.scanLine(y), capture.ScanLine(y).data(), std::size_t(capture.Width()) * 4);
  }
  return image;
}

bool HasGoal(const std::string& name) {
  return name == "p1" || name == "p2" || name == "p3" || name == "p8";
}

}  // namespace

int main(int argc, char** argv) {
  const bench::TCorpus corpus(argc > 1 ? argv[1] : SNAPDECK_CORPUS_DIR);
  const std::string scratch = corpus.Scratch("saves");
  fs::create_directory(scratch);
  const int pillowRuns = 5;
  const std::map<std::string, TPillow> pillow =
      PillowSaves(fs::path(corpus.Images.front().Ppm).parent_path().string(), scratch, pillowRuns);
  int file = 0;
  auto newName = [&](const char* who) {
    return (fs::path(scratch) / (std::string(who) + std::to_string(file++) + ".png")).string();
  };
  for (const bench::TCorpusImage& entry : corpus.Images) {
    TMemoryStream ppm;
    ppm.LoadFromFile(entry.Ppm);
    auto bitmap = ReadCapture(ppm.Memory(), 32);
    TPicture picture;
    picture.SetGraphic(std::move(bitmap));
    const QImage qt = QtImageOf(picture.Bitmap());

    std::string ours, peer;
    const int runs = qt.width() * qt.height() > 4'000'000 ? 5 : 9;
    const bench::TTimes times = bench::TimeBoth(
        runs,
        [&] {
          ours = newName("ours");
          SavePNG(picture, ours);
        },
        [&] {
          peer = newName("qt");
          if (!qt.save(QString::fromStdString(peer), "PNG")) std::abort();
        });
    const std::string name = bench::ShortName(entry.Name);
    const bench::TTimes memory = bench::TimeBoth(
        runs, [&] { EncodePNG(picture.Bitmap()); },
        [&] {
          QBuffer buffer;
          buffer.open(QIODevice::WriteOnly);
          if (!qt.save(&buffer, "PNG")) std::abort();
        });
    bench::PrintCase(name + " png in memory", memory, "qt");
    const double goal = HasGoal(name) ? 3 : 0;
    bench::PrintCase(name + " png save", times, "qt", goal);
    const auto found = pillow.find(entry.Name);
    const TPillow theirs = found != pillow.end() ? found->second : TPillow{};
    bench::PrintCase(name + " png save", {times.Ours, theirs.Ms}, "pillow", goal);
    const std::uintmax_t ourSize = fs::file_size(ours);
    const std::uintmax_t qtSize = fs::file_size(peer);
    const std::uintmax_t smaller = theirs.Size != 0 ? std::min(qtSize, theirs.Size) : qtSize;
    const double sizeRatio = double(smaller) / double(ourSize);
    std::printf("%s png size: ours %ju B, qt %ju B, pillow %ju B, smaller peer over ours %.3f",
                name.c_str(), ourSize, qtSize, theirs.Size, sizeRatio);
    if (HasGoal(name)) std::printf(", goal 1.00 %s", sizeRatio >= 1 ? "met" : "missed");
    std::printf("\n");
    std::fflush(stdout);
    for (const auto& old : fs::directory_iterator(scratch)) fs::remove(old.path());
  }
  return 0;
}
