// The screen recorder's encoding against ffmpeg on recordings made from the corpus: a terminal
// scrolling text over a desktop, a window dragged across a desktop, a photograph scrolling in
// a browser, each 1920x1080 at 30 frames a second. The same frames go through the animation
// writer as fast as it takes them and, as raw video on a pipe, through ffmpeg's best two-pass
// GIF graph and its one-pass graph of a palette per frame. Prints milliseconds per frame
// against the 33 ms budget (the goal: half of it, half of one core), the size of each file and
// its PSNR over every frame as giflib decodes it, and the resident memory of a five-minute
// recording.
//
// bench_record [FRAMES [LONG]]   (default 90 frames, 3 s, a recording; LONG frames, 5 minutes,
// for the memory)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchCorpus.h"
#include "gif/GIFAnimation.h"
#include "platform/FileStream.h"
#include "platform/Stream.h"
#include "tests/gif/AnimationOracle.h"

namespace snapdeck::bench {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr double kBudgetMs = 1000.0 / kFps;
constexpr double kGoalMs = kBudgetMs / 2;
constexpr double kMemoryGoalMb = 100;
constexpr int kFiveMinutes = 5 * 60 * kFps;

// A picture of 0x00RRGGBB words.
struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
  std::uint32_t At(int X, int Y) const {
    return Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) +
                  static_cast<std::size_t>(X)];
  }
};

TPicture ReadPpm(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  TPicture picture;
  in >> magic >> picture.Width >> picture.Height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255) {
    std::fprintf(stderr, "bench: %s is no 8-bit PPM\n", Name.c_str());
    std::exit(2);
  }
  std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(picture.Width) *
                                 static_cast<std::size_t>(picture.Height));
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  picture.Pixels.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < picture.Pixels.size(); ++i)
    picture.Pixels[i] =
        (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  return picture;
}

// A frame of the screen: 1920x1080 words, painted by a recording's script.
using TFrame = std::vector<std::uint32_t>;

// Copies the W x H block of Source at (SX, SY) to (DX, DY) of Frame.
void Blit(TFrame& Frame, const TPicture& Source, int SX, int SY, int DX, int DY, int W, int H) {
  for (int y = 0; y < H; ++y) {
    if (DY + y < 0 || DY + y >= kHeight) continue;
    for (int x = 0; x < W; ++x) {
      if (DX + x < 0 || DX + x >= kWidth) continue;
      Frame[static_cast<std::size_t>(DY + y) * kWidth + static_cast<std::size_t>(DX + x)] =
          Source.At((SX + x) % Source.Width, (SY + y) % Source.Height);
    }
  }
}

struct TRecording {
  const char* Name;
  std::function<void(int, TFrame&)> Paint;  // frame number, the frame to paint
};

std::vector<TRecording> Recordings(const TCorpus& Corpus) {
  auto load = [&](const char* shortName) {
    for (const auto& image : Corpus.Images)
      if (ShortName(image.Name) == shortName) return ReadPpm(image.Ppm);
    std::fprintf(stderr, "bench: the corpus has no %s\n", shortName);
    std::exit(2);
  };
  const auto terminals = std::make_shared<TPicture>(load("p1"));
  const auto browser = std::make_shared<TPicture>(load("p2"));
  const auto windows = std::make_shared<TPicture>(load("p3"));
  const auto photo = std::make_shared<TPicture>(load("p4"));
  const auto desktop = std::make_shared<TPicture>(load("p6"));
  const auto viewer = std::make_shared<TPicture>(load("p8"));
  return {
      // A terminal of 1100x760 at (300, 160) over the windows of p3 scrolls one line of 18
      // pixels a frame through the text of p1's terminals.
      {"terminal scrolling",
       [=](int k, TFrame& f) {
         Blit(f, *windows, 0, 0, 0, 0, kWidth, kHeight);
         Blit(f, *terminals, 0, (18 * k) % terminals->Height, 300, 160, 1100, 760);
       }},
      // A window of 900x640 (the top left of p8) dragged 14 by 6 pixels a frame over the
      // desktop of p6, coming back at the far side.
      {"window dragged",
       [=](int k, TFrame& f) {
         Blit(f, *desktop, 0, 0, 0, 0, kWidth, kHeight);
         const int x = (14 * k) % (kWidth - 900);
         const int y = 100 + (6 * k) % (kHeight - 740);
         Blit(f, *viewer, 0, 0, x, y, 900, 640);
       }},
      // The browser of p2, its page (below 140 pixels, left of the scroll bar) showing the
      // photograph of p4 scrolling up 24 pixels a frame.
      {"photograph scrolling",
       [=](int k, TFrame& f) {
         Blit(f, *browser, 0, 0, 0, 0, kWidth, kHeight);
         Blit(f, *photo, 200, 24 * k, 0, 140, kWidth - 20, kHeight - 140);
       }},
  };
}

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct TResult {
  double MsPerFrame = 0;     // wall
  double CpuMsPerFrame = 0;  // user and system time of the encoding
  std::int64_t Bytes = 0;
  double Psnr = 0;
};

double CpuMs(int Who) {
  rusage usage{};
  getrusage(Who, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Ours: the frames through the animation writer into File, as the recorder gives them.
TResult RunOurs(const TRecording& Recording, int Frames, const std::string& File) {
  TFrame frame(static_cast<std::size_t>(kWidth) * kHeight);
  double encodeMs = 0;
  double cpuMs = 0;
  TResult result;
  {
    TFileStream stream(File, fmCreate);
    TGIFAnimationWriter writer(stream, kWidth, kHeight);
    for (int k = 0; k < Frames; ++k) {
      Recording.Paint(k, frame);
      const double start = NowMs();
      const double cpu = CpuMs(RUSAGE_THREAD);
      writer.AddFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), 4 * kWidth,
                      k * 1000 / kFps);
      encodeMs += NowMs() - start;
      cpuMs += CpuMs(RUSAGE_THREAD) - cpu;
    }
    const double start = NowMs();
    writer.Finish(std::int64_t{Frames} * 1000 / kFps);
    stream.Commit();
    encodeMs += NowMs() - start;
    result.Bytes = writer.Stats().Bytes;
  }
  result.MsPerFrame = encodeMs / Frames;
  result.CpuMsPerFrame = cpuMs / Frames;
  return result;
}

// ffmpeg with the given arguments after its raw-video input on standard input; the frames are
// painted and fed as it reads them. Gives the wall and CPU time of the process.
std::pair<double, double> RunFfmpeg(const TRecording& Recording, int Frames,
                                    const std::string& Arguments) {
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgr0 "
      "-video_size 1920x1080 -framerate 30 -i pipe:0 " +
      Arguments;
  int feed[2];
  if (::pipe(feed) != 0) std::abort();
  const double start = NowMs();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(feed[0], 0);
    ::close(feed[0]);
    ::close(feed[1]);
    ::execl("/bin/sh", "sh", "-c", ("exec " + command + " </dev/fd/0").c_str(), nullptr);
    ::_exit(127);
  }
  ::close(feed[0]);
  TFrame frame(static_cast<std::size_t>(kWidth) * kHeight);
  for (int k = 0; k < Frames; ++k) {
    Recording.Paint(k, frame);
    const auto* bytes = reinterpret_cast<const char*>(frame.data());
    std::size_t left = frame.size() * 4;
    while (left > 0) {
      const ssize_t n = ::write(feed[1], bytes, left);
      if (n <= 0) std::abort();
      bytes += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  ::close(feed[1]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: ffmpeg failed: %s\n", command.c_str());
    std::exit(2);
  }
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return {NowMs() - start, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

std::vector<std::uint8_t> ReadBytes(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The PSNR of a file over every frame of the recording: frame k is compared with what the file
// shows halfway through that frame's time.
double PsnrOf(const TRecording& Recording, int Frames, const std::string& File) {
  TFrame source(static_cast<std::size_t>(kWidth) * kHeight);
  double squares = 0;
  int next = 0;
  std::int64_t shownMs = 0;
  const std::vector<std::uint8_t> bytes = ReadBytes(File);
  const auto compare = [&](const test::TAnimationFrame& frame) {
    shownMs += frame.DelayMs;
    // Every recording frame whose middle falls before this frame ends shows it.
    while (next < Frames && next * 1000.0 / kFps + 500.0 / kFps < static_cast<double>(shownMs)) {
      Recording.Paint(next, source);
      for (std::size_t i = 0; i < source.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
          const int d = static_cast<int>((source[i] >> shift) & 0xFF) -
                        static_cast<int>((frame.Pixels[i] >> shift) & 0xFF);
          squares += d * d;
        }
      }
      ++next;
    }
  };
  const test::TDecodedAnimation decoded = test::DecodeAnimationWithGiflib(bytes, compare);
  if (!decoded.Error.empty() || next != Frames) {
    std::fprintf(stderr, "bench: %s: %s (%d of %d frames)\n", File.c_str(), decoded.Error.c_str(),
                 next, Frames);
    std::exit(2);
  }
  const double mse = squares / (3.0 * static_cast<double>(source.size()) * Frames);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A figure of /proc/self/status ("VmRSS", "VmHWM") in MB.
double StatusMb(const char* Field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(Field, 0) == 0) return std::atof(line.c_str() + std::strlen(Field) + 1) / 1024.0;
  return 0;
}

// The peak resident memory, in MB, that a recording of Frames frames of the window being
// dragged adds to a fresh process of this benchmark (started with --resident FRAMES), over what
// it holds once the corpus pictures are loaded.
double ResidentMb(int Frames) {
  // popen runs a shell, whose /proc/self/exe is the shell's: the benchmark's own path is read
  // here.
  const std::string command = std::filesystem::read_symlink("/proc/self/exe").string() +
                              " --resident " + std::to_string(Frames);
  FILE* child = ::popen(command.c_str(), "r");
  double added = -1;
  if (child == nullptr || std::fscanf(child, "%lf", &added) != 1) added = -1;
  if (child != nullptr) ::pclose(child);
  return added;
}

int RunResident(int Frames) {
  const TCorpus corpus(SNAPDECK_CORPUS_DIR);
  const std::vector<TRecording> recordings = Recordings(corpus);
  const double before = StatusMb("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";
  RunOurs(recordings[1], Frames, corpus.Scratch("long.gif"));
  std::printf("%.1f\n", StatusMb("VmHWM:") - before);
  return 0;
}

void PrintLine(const char* Recording, const char* Who, const TResult& R, const TResult& Ours) {
  std::printf("%s, %s: %.2f ms/frame (cpu %.2f), %.2f MB, PSNR %.2f dB", Recording, Who,
              R.MsPerFrame, R.CpuMsPerFrame, static_cast<double>(R.Bytes) / 1e6, R.Psnr);
  if (&R != &Ours) {
    std::printf("; ours/%s: time %.2f, size %.2f, PSNR %+.2f dB", Who,
                Ours.CpuMsPerFrame / R.CpuMsPerFrame,
                static_cast<double>(Ours.Bytes) / static_cast<double>(R.Bytes), Ours.Psnr - R.Psnr);
  }
  std::printf("\n");
  std::fflush(stdout);
}

int Run(int Frames, int LongFrames) {
  const TCorpus corpus(SNAPDECK_CORPUS_DIR);
  const std::vector<TRecording> recordings = Recordings(corpus);
  std::printf("%d frames of 1920x1080 at %d fps a recording; budget %.1f ms a frame, goal %.1f\n",
              Frames, kFps, kBudgetMs, kGoalMs);
  bool met = true;
  for (const TRecording& recording : recordings) {
    const std::string ours = corpus.Scratch("ours.gif");
    const std::string twoPass = corpus.Scratch("two-pass.gif");
    const std::string onePass = corpus.Scratch("one-pass.gif");
    const std::string palette = corpus.Scratch("palette.png");
    TResult us = RunOurs(recording, Frames, ours);
    us.Psnr = PsnrOf(recording, Frames, ours);

    TResult best;
    const auto first = RunFfmpeg(recording, Frames, "-vf palettegen=stats_mode=diff " + palette);
    const auto second = RunFfmpeg(
        recording, Frames,
        "-i " + palette + " -lavfi paletteuse=dither=none:diff_mode=rectangle " + twoPass);
    best.MsPerFrame = (first.first + second.first) / Frames;
    best.CpuMsPerFrame = (first.second + second.second) / Frames;
    best.Bytes = static_cast<std::int64_t>(ReadBytes(twoPass).size());
    best.Psnr = PsnrOf(recording, Frames, twoPass);

    TResult single;
    const auto one = RunFfmpeg(recording, Frames,
                               "-filter_complex \"[0:v]split[a][b];[a]palettegen=stats_mode=single"
                               "[p];[b][p]paletteuse=new=1:dither=bayer:bayer_scale=5:"
                               "diff_mode=rectangle\" " +
                                   onePass);
    single.MsPerFrame = one.first / Frames;
    single.CpuMsPerFrame = one.second / Frames;
    single.Bytes = static_cast<std::int64_t>(ReadBytes(onePass).size());
    single.Psnr = PsnrOf(recording, Frames, onePass);

    PrintLine(recording.Name, "ours", us, us);
    std::printf("  goal: at most %.1f ms a frame: %s\n", kGoalMs,
                us.CpuMsPerFrame <= kGoalMs ? "met" : "missed");
    PrintLine(recording.Name, "ffmpeg two-pass", best, us);
    const bool sizeMet = us.Bytes <= best.Bytes && us.Psnr >= best.Psnr;
    std::printf("  goal: no larger than two-pass with at least its PSNR: %s\n",
                sizeMet ? "met" : "missed");
    PrintLine(recording.Name, "ffmpeg one-pass", single, us);
    met = met && sizeMet && us.CpuMsPerFrame <= kGoalMs;
  }
  // Five minutes of the window being dragged, the recording that changes a part of the screen
  // each frame as most do.
  const double resident = ResidentMb(LongFrames);
  std::printf(
      "resident memory a recording of %d frames adds (the frame painted included): "
      "%.1f MB, goal at most %.0f MB for 5 minutes: %s\n",
      LongFrames, resident, kMemoryGoalMb,
      resident >= 0 && resident <= kMemoryGoalMb ? "met" : "missed");
  return met && resident >= 0 && resident <= kMemoryGoalMb ? 0 : 1;
}

}  // namespace
}  // namespace snapdeck::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--resident")
    return snapdeck::bench::RunResident(std::atoi(argv[2]));
  const int frames = argc > 1 ? std::atoi(argv[1]) : 90;
  const int longFrames = argc > 2 ? std::atoi(argv[2]) : snapdeck::bench::kFiveMinutes;
  return snapdeck::bench::Run(frames > 0 ? frames : 90,
                              longFrames > 0 ? longFrames : snapdeck::bench::kFiveMinutes);
}
