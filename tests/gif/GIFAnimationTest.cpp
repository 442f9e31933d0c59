// The animation writer fed by a scripted screen: each step of a script changes the screen's
// pixels and takes a frame at a time of its own. The files are decoded with giflib and Pillow
// and every composited frame is compared with the screen it was taken from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gif/GIFAnimation.h"
#include "gif/GIFTexts.h"
#include "gif/GIFTypes.h"
#include "platform/Stream.h"
#include "tests/gif/AnimationOracle.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/ShortStream.h"
#include "tests/support/TempDir.h"

namespace snapdeck::test {
namespace {

// A screen of 4-byte pixels (blue, green, red, and a fourth byte that changes at random, as
// the unused byte of a grab may) whose frames go to an animation writer.
class TScriptedScreen {
 public:
  TScriptedScreen(int Width, int Height)
      : W(Width), H(Height), Stride(4 * Width + 8), Bytes(static_cast<std::size_t>(Stride) * H) {}

  void Set(int X, int Y, std::uint32_t Color) {
    std::uint8_t* p = &Bytes[static_cast<std::size_t>(Y * Stride + 4 * X)];
    p[0] = static_cast<std::uint8_t>(Color);
    p[1] = static_cast<std::uint8_t>(Color >> 8);
    p[2] = static_cast<std::uint8_t>(Color >> 16);
    p[3] = static_cast<std::uint8_t>(Noise++ * 37);
  }
  std::uint32_t Get(int X, int Y) const {
    const std::uint8_t* p = &Bytes[static_cast<std::size_t>(Y * Stride + 4 * X)];
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
  }
  void Fill(int X, int Y, int Width, int Height, std::uint32_t Color) {
    for (int y = Y; y < Y + Height; ++y)
      for (int x = X; x < X + Width; ++x) Set(x, y, Color);
  }
  void Paint(const std::function<std::uint32_t(int, int)>& Color) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) Set(x, y, Color(x, y));
  }
  std::vector<std::uint32_t> Colors() const {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) out.push_back(Get(x, y));
    return out;
  }

  // Gives the screen as it is now to Writer at TimeMs, and remembers it.
  void Take(TGIFAnimationWriter& Writer, std::int64_t TimeMs) {
    Writer.AddFrame(Bytes.data(), Stride, TimeMs);
    Taken.push_back({Colors(), TimeMs});
  }

  struct TTaken {
    std::vector<std::uint32_t> Colors;
    std::int64_t TimeMs;
  };
  int W, H;
  std::ptrdiff_t Stride;
  std::vector<std::uint8_t> Bytes;
  std::vector<TTaken> Taken;
  unsigned Noise = 1;
};

// The frames a decoder should show: the taken frames without those equal to the one before,
// each with the time until the next one shown (or the end), in hundredths.
struct TExpectedFrame {
  std::vector<std::uint32_t> Colors;
  int DelayMs;
};
std::vector<TExpectedFrame> ExpectedFrames(const TScriptedScreen& Screen, std::int64_t EndMs) {
  std::vector<TExpectedFrame> out;
  std::vector<std::int64_t> starts;
  for (const auto& taken : Screen.Taken) {
    if (!out.empty() && out.back().Colors == taken.Colors) continue;
    out.push_back({taken.Colors, 0});
    starts.push_back((taken.TimeMs + 5) / 10);
  }
  starts.push_back((EndMs + 5) / 10);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i].DelayMs = static_cast<int>(10 * (starts[i + 1] - starts[i]));
  return out;
}

std::vector<std::uint8_t> Finished(TGIFAnimationWriter& Writer, TMemoryStream& Stream,
                                   std::int64_t EndMs) {
  Writer.Finish(EndMs);
  return {Stream.Memory().begin(), Stream.Memory().end()};
}

// The peak signal-to-noise ratio of B against A over all channels, in dB.
double Psnr(const std::vector<std::uint32_t>& A, const std::vector<std::uint32_t>& B) {
  double sum = 0;
  for (std::size_t i = 0; i < A.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const double d = static_cast<double>((A[i] >> shift) & 0xFF) - ((B[i] >> shift) & 0xFF);
      sum += d * d;
    }
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * 3.0 * static_cast<double>(A.size()) / sum);
}

// Checks both decoders' frames against the expected ones: equal pixels, or a PSNR of at least
// MinPsnr where that is given; the delays always.
void ExpectFrames(const std::vector<std::uint8_t>& File, const std::vector<TExpectedFrame>& Want,
                  double MinPsnr = 0) {
  test::TTempDir dir;
  const std::string name = dir / "animation.gif";
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(File.data()), static_cast<std::streamsize>(File.size()));
  const TDecodedAnimation decoded[] = {DecodeAnimationWithGiflib(File),
                                       DecodeAnimationWithPillow(name)};
  for (const TDecodedAnimation& got : decoded) {
    SCOPED_TRACE(&got == &decoded[0] ? "giflib" : "Pillow");
    ASSERT_EQ(got.Error, "");
    EXPECT_EQ(got.LoopCount, 0);
    ASSERT_EQ(got.Frames.size(), Want.size());
    for (std::size_t i = 0; i < Want.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      EXPECT_EQ(got.Frames[i].DelayMs, Want[i].DelayMs);
      if (MinPsnr == 0)
        EXPECT_TRUE(got.Frames[i].Pixels == Want[i].Colors);
      else
        EXPECT_GE(Psnr(Want[i].Colors, got.Frames[i].Pixels), MinPsnr);
    }
  }
}

std::uint32_t Rgb(int R, int G, int B) {
  return (static_cast<std::uint32_t>(R & 255) << 16) | (static_cast<std::uint32_t>(G & 255) << 8) |
         static_cast<std::uint32_t>(B & 255);
}

// A photograph's worth of colours: smooth gradients with fine detail, thousands of colours.
std::uint32_t Photo(int X, int Y) {
  const double v = std::sin(X * 0.05) * std::cos(Y * 0.07);
  return Rgb(static_cast<int>(128 + 100 * v) + (X * 7 + Y) % 9, (X * 3 + Y * 2) % 256,
             static_cast<int>(128 - 90 * v) + (X + Y * 5) % 7);
}

// A few lines of "text": runs of pixels in the ink colour on the background.
void Text(TScriptedScreen& S, int Line, int Chars, std::uint32_t Ink) {
  for (int c = 0; c < Chars; ++c)
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 5; ++x)
        if (((c * 31 + x * 7 + y * 3) % 5) < 2) S.Set(4 + c * 6 + x, 4 + Line * 9 + y, Ink);
}

TEST(GIFAnimation, ComposedFramesEqualTheScreen) {
  const struct {
    const char* Name;
    std::function<void(TScriptedScreen&, TGIFAnimationWriter&)> Script;
  } cases[] = {
      {"a terminal typing and scrolling",
       [](TScriptedScreen& s, TGIFAnimationWriter& w) {
         s.Paint([](int, int) { return Rgb(30, 30, 40); });
         s.Take(w, 0);
         for (int i = 0; i < 12; ++i) {
           Text(s, i % 6, 3 + i, Rgb(200, 220, 200));
           // The cursor blinks in a colour of its own.
           s.Fill(100, 60, 4, 8, i % 2 == 0 ? Rgb(255, 255, 0) : Rgb(30, 30, 40));
           s.Take(w, 40 * (i + 1));
         }
       }},
      {"a window dragged over a desktop",
       [](TScriptedScreen& s, TGIFAnimationWriter& w) {
         s.Paint([](int x, int y) { return Rgb(40 + x / 8, 60 + y / 8, 90); });
         const auto desktop = s.Colors();
         s.Take(w, 0);
         for (int i = 0; i < 10; ++i) {
           s.Paint([&](int x, int y) { return desktop[static_cast<std::size_t>(y * s.W + x)]; });
           s.Fill(10 + 9 * i, 5 + 4 * i, 50, 30, Rgb(230, 230, 230));
           s.Fill(10 + 9 * i, 5 + 4 * i, 50, 6, Rgb(50, 90, 160));
           s.Take(w, 33 * (i + 1));
         }
       }},
      {"unchanged frames in between",
       [](TScriptedScreen& s, TGIFAnimationWriter& w) {
         s.Paint([](int, int) { return Rgb(0, 0, 0); });
         s.Take(w, 0);
         s.Take(w, 20);
         s.Set(5, 5, Rgb(255, 255, 255));
         s.Take(w, 40);
         s.Take(w, 60);
         s.Take(w, 80);
         s.Set(6, 5, Rgb(255, 255, 255));
         s.Take(w, 100);
       }},
      {"new colours once the global table is full",
       [](TScriptedScreen& s, TGIFAnimationWriter& w) {
         // 250 colours fill most of the global table; then 100 more come, then one more.
         s.Paint([](int x, int y) { return Rgb((x + 160 * (y % 2)) % 250, 7, 0); });
         s.Take(w, 0);
         s.Fill(0, 0, 100, 1, 0);
         for (int x = 0; x < 100; ++x) s.Set(x, 0, Rgb(x, 99, 99));
         s.Take(w, 30);
         s.Fill(0, 10, 20, 20, Rgb(3, 7, 2));
         s.Take(w, 60);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedScreen screen(160, 90);
    TMemoryStream stream;
    TGIFAnimationWriter writer(stream, screen.W, screen.H);
    c.Script(screen, writer);
    const std::int64_t end = screen.Taken.back().TimeMs + 50;
    ExpectFrames(Finished(writer, stream, end), ExpectedFrames(screen, end));
    EXPECT_EQ(writer.Stats().ReducedFrames, 0);
  }
}

TEST(GIFAnimation, PhotographScrollingStaysCloseAndStillPartsExact) {
  TScriptedScreen screen(200, 120);
  TMemoryStream stream;
  TGIFAnimationWriter writer(stream, screen.W, screen.H);
  // A browser: a flat toolbar above a photograph that scrolls up.
  for (int i = 0; i < 6; ++i) {
    screen.Paint([&](int x, int y) { return y < 20 ? Rgb(220, 220, 225) : Photo(x, y + 7 * i); });
    screen.Take(writer, 40 * i);
  }
  const std::vector<std::uint8_t> file = Finished(writer, stream, 300);
  ExpectFrames(file, ExpectedFrames(screen, 300), 30.0);
  EXPECT_EQ(writer.Stats().ReducedFrames, 6);
  // The toolbar never changed after the first frame: its pixels stay as that frame gave them.
  const TDecodedAnimation got = DecodeAnimationWithGiflib(file);
  ASSERT_EQ(got.Frames.size(), 6u);
  const std::size_t toolbar = 20 * static_cast<std::size_t>(screen.W);
  for (const auto& frame : got.Frames) {
    EXPECT_EQ(frame.Top, &frame == &got.Frames[0] ? 0 : 20);
    EXPECT_TRUE(std::equal(frame.Pixels.begin(), frame.Pixels.begin() + toolbar,
                           got.Frames[0].Pixels.begin()));
  }
}

TEST(GIFAnimation, FramesAreTheChangedRectanglesWithUnchangedPixelsTransparent) {
  const struct {
    const char* Name;
    std::vector<std::pair<int, int>> Changed;
    int Left, Top, Width, Height;
  } cases[] = {
      {"one pixel", {{7, 3}}, 7, 3, 1, 1},
      {"two corners", {{0, 0}, {63, 39}}, 0, 0, 64, 40},
      {"a diagonal", {{10, 30}, {20, 5}}, 10, 5, 11, 26},
      {"the last column", {{63, 12}, {63, 14}}, 63, 12, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedScreen screen(64, 40);
    TMemoryStream stream;
    TGIFAnimationWriter writer(stream, screen.W, screen.H);
    screen.Paint([](int x, int y) { return Rgb(x % 8 * 30, y % 8 * 30, 50); });
    screen.Take(writer, 0);
    for (const auto& [x, y] : c.Changed) screen.Set(x, y, Rgb(255, 0, 255));
    screen.Take(writer, 100);
    const auto got = DecodeAnimationWithGiflib(Finished(writer, stream, 200));
    ASSERT_EQ(got.Error, "");
    ASSERT_EQ(got.Frames.size(), 2u);
    const TAnimationFrame& first = got.Frames[0];
    const TAnimationFrame& second = got.Frames[1];
    EXPECT_EQ(std::vector<int>({first.Left, first.Top, first.Width, first.Height}),
              std::vector<int>({0, 0, 64, 40}));
    EXPECT_EQ(std::vector<int>({second.Left, second.Top, second.Width, second.Height}),
              std::vector<int>({c.Left, c.Top, c.Width, c.Height}));
    for (const auto& frame : got.Frames) {
      EXPECT_EQ(frame.Disposal, 1);  // do not dispose
      EXPECT_FALSE(frame.LocalTable);
    }
    EXPECT_TRUE(second.Pixels == screen.Colors());
  }
}

// The raster of the second frame, to see which pixels are transparent.
TEST(GIFAnimation, TransparentIndexMarksExactlyTheUnchangedPixels) {
  TScriptedScreen screen(16, 8);
  TMemoryStream stream;
  TGIFAnimationWriter writer(stream, screen.W, screen.H);
  // Black pixels in the first frame are not taken for unchanged: there is no frame before.
  screen.Paint([](int x, int) { return x < 8 ? Rgb(0, 0, 0) : Rgb(0, 0, 255); });
  screen.Take(writer, 0);
  screen.Set(2, 2, Rgb(255, 0, 0));
  screen.Set(12, 5, Rgb(0, 255, 0));
  screen.Take(writer, 50);
  const std::vector<std::uint8_t> file = Finished(writer, stream, 100);
  const auto got = DecodeAnimationWithGiflib(file);
  ASSERT_EQ(got.Error, "");
  ASSERT_EQ(got.Frames.size(), 2u);
  for (const auto& frame : got.Frames) EXPECT_EQ(frame.TransparentIndex, 255);
  const auto& first = got.Frames[0].Indices;
  EXPECT_EQ(std::count(first.begin(), first.end(), 255), 0);
  // The second frame spans (2, 2) to (12, 5): transparent but at its two changed corners.
  const auto& second = got.Frames[1].Indices;
  ASSERT_EQ(second.size(), 11u * 4u);
  for (std::size_t i = 0; i < second.size(); ++i)
    EXPECT_EQ(second[i] == 255, i != 0 && i != second.size() - 1) << i;
  ExpectFrames(file, ExpectedFrames(screen, 100));
}

TEST(GIFAnimation, DelaysFollowTheFrameTimes) {
  const struct {
    const char* Name;
    std::vector<std::int64_t> Times;  // each frame differs from the one before
    std::int64_t End;
    std::vector<int> DelaysMs;
  } cases[] = {
      {"30 fps on average", {0, 33, 67, 100, 133}, 167, {30, 40, 30, 30, 40}},
      {"dropped frames lengthen the one before", {0, 20, 100, 120}, 140, {20, 80, 20, 20}},
      {"too close frames move to the shortest delay", {0, 5, 40}, 60, {20, 20, 20}},
      {"the last frame lasts at least the shortest delay", {0, 20}, 20, {20, 20}},
      {"a still longer than a delay holds", {0, 700000, 700100}, 700200, {655350, 44650, 100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedScreen screen(8, 8);
    TMemoryStream stream;
    TGIFAnimationWriter writer(stream, screen.W, screen.H);
    for (std::size_t i = 0; i < c.Times.size(); ++i) {
      screen.Paint([&](int x, int) { return Rgb(static_cast<int>(i) * 20, x, 0); });
      screen.Take(writer, c.Times[i]);
    }
    const auto got = DecodeAnimationWithGiflib(Finished(writer, stream, c.End));
    ASSERT_EQ(got.Error, "");
    std::vector<int> delays;
    for (const auto& frame : got.Frames) delays.push_back(frame.DelayMs);
    EXPECT_EQ(delays, c.DelaysMs);
    EXPECT_TRUE(got.Frames.back().Pixels == screen.Colors());
  }
}

TEST(GIFAnimation, PaletteStaysWhileColoursRepeatAndChangesForNewOnes) {
  TScriptedScreen screen(300, 40);
  TMemoryStream stream;
  TGIFAnimationWriter writer(stream, screen.W, screen.H);
  screen.Paint([](int x, int) { return Rgb(x % 200, 0, 0); });  // 200 colours
  screen.Take(writer, 0);
  screen.Fill(0, 0, 50, 10, Rgb(20, 0, 0));  // an old colour
  screen.Take(writer, 30);
  screen.Fill(0, 20, 40, 2, Rgb(0, 1, 1));  // one new colour: still room
  screen.Take(writer, 60);
  for (int x = 0; x < 300; ++x) screen.Set(x, 30, Rgb(0, x % 100, 7));  // 100 new: no room
  screen.Take(writer, 90);
  screen.Fill(100, 5, 30, 3, Rgb(0, 1, 1));  // a global colour again
  screen.Take(writer, 120);
  screen.Paint([](int x, int y) { return Photo(x, y); });  // thousands of colours
  screen.Take(writer, 150);
  const std::vector<std::uint8_t> file = Finished(writer, stream, 200);
  const auto got = DecodeAnimationWithGiflib(file);
  ASSERT_EQ(got.Error, "");
  std::vector<bool> local;
  for (const auto& frame : got.Frames) local.push_back(frame.LocalTable);
  EXPECT_EQ(local, std::vector<bool>({false, false, false, true, false, true}));
  EXPECT_EQ(writer.Stats().GlobalColors, 201);
  EXPECT_EQ(writer.Stats().LocalTables, 2);
  EXPECT_EQ(writer.Stats().ReducedFrames, 1);
  EXPECT_EQ(writer.Stats().Bytes, static_cast<std::int64_t>(file.size()));
  // Up to the photograph every frame is exact.
  auto want = ExpectedFrames(screen, 200);
  ASSERT_EQ(got.Frames.size(), want.size());
  want.pop_back();
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(got.Frames[i].Pixels == want[i].Colors) << i;
}

TEST(GIFAnimation, HeaderAndLoopExtension) {
  TScriptedScreen screen(3, 2);
  TMemoryStream stream;
  TGIFAnimationWriter writer(stream, screen.W, screen.H);
  screen.Paint([](int x, int y) { return Rgb(x * 100, y * 100, 7); });
  screen.Take(writer, 0);
  const std::vector<std::uint8_t> file = Finished(writer, stream, 100);
  ASSERT_GT(file.size(), 13u + 768u + 19u);
  const std::vector<std::uint8_t> head(file.begin(), file.begin() + 13);
  EXPECT_EQ(head,
            std::vector<std::uint8_t>({'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0xF7, 0, 0}));
  // The global table holds the frame's colours in the order they came.
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 13, file.begin() + 19),
            std::vector<std::uint8_t>({0, 0, 7, 100, 0, 7}));
  const std::uint8_t loop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                               'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
  EXPECT_EQ(std::memcmp(file.data() + 13 + 768, loop, sizeof loop), 0);
  // The frame's graphic control extension: do not dispose, transparent index 255, 0.1 s.
  const std::uint8_t control[] = {0x21, 0xF9, 4, 0x05, 10, 0, 255, 0};
  EXPECT_EQ(std::memcmp(file.data() + 13 + 768 + 19, control, sizeof control), 0);
  EXPECT_EQ(file.back(), 0x3B);
}

TEST(GIFAnimation, Refusals) {
  TMemoryStream stream;
  EXPECT_THROW_TEXT(TGIFAnimationWriter none(stream, 0, 10), GIFException, kSImageTooLarge);
  EXPECT_THROW_TEXT(TGIFAnimationWriter wide(stream, 65536, 10), GIFException, kSImageTooLarge);
  EXPECT_EQ(stream.Size(), 0);
  {
    TGIFAnimationWriter writer(stream, 4, 4);
    EXPECT_THROW_TEXT(writer.Finish(0), GIFException, kSImageEmpty);
  }
  TScriptedScreen screen(4, 4);
  TMemoryStream done;
  TGIFAnimationWriter writer(done, 4, 4);
  screen.Take(writer, 0);
  writer.Finish(100);
  EXPECT_THROW_TEXT(screen.Take(writer, 200), GIFException, kSAnimationClosed);
  EXPECT_THROW_TEXT(writer.Finish(300), GIFException, kSAnimationClosed);
}

TEST(GIFAnimation, FailedWriteClosesTheWriter) {
  TScriptedScreen screen(64, 64);
  // Room for the header and about one frame.
  test::TShortStream stream(13 + 768 + 19 + 600);
  TGIFAnimationWriter writer(stream, screen.W, screen.H);
  bool failed = false;
  for (int i = 0; i < 20 && !failed; ++i) {
    screen.Paint([&](int x, int y) { return Rgb(x * 3 + i, y * 5, i * 11); });
    try {
      screen.Take(writer, 30 * i);
    } catch (const EWriteError&) {
      failed = true;
    }
  }
  EXPECT_TRUE(failed);
  EXPECT_THROW_TEXT(writer.Finish(1000), GIFException, kSAnimationClosed);
}

// Each changed frame is on the stream when AddFrame returns, so that a stream without room (a
// full disk) fails with the frame that does not fit, also when the screen never changes again.
TEST(GIFAnimation, AFrameIsWrittenWhenItIsAdded) {
  TScriptedScreen screen(16, 16);
  screen.Paint([](int x, int y) { return Rgb(x * 16, y < 8 ? 0 : 255, 7); });
  const std::int64_t header = 13 + 768 + 19;
  TMemoryStream stream;
  TGIFAnimationWriter writer(stream, screen.W, screen.H);
  screen.Take(writer, 0);
  const std::int64_t first = stream.Size();
  EXPECT_GT(first, header + 18);
  screen.Take(writer, 40);
  EXPECT_EQ(stream.Size(), first) << "an unchanged frame writes nothing";
  screen.Set(3, 4, Rgb(255, 0, 0));
  screen.Take(writer, 80);
  EXPECT_GT(stream.Size(), first);
  // The delays set in place are those of the finished file.
  ExpectFrames(Finished(writer, stream, 200), ExpectedFrames(screen, 200));

  // Room for the header and less than the first frame: the first frame fails.
  TShortStream full(first - 1);
  TGIFAnimationWriter refused(full, screen.W, screen.H);
  EXPECT_THROW(screen.Take(refused, 0), EWriteError);
  EXPECT_THROW_TEXT(refused.Finish(100), GIFException, kSAnimationClosed);
}

}  // namespace
}  // namespace snapdeck::test
