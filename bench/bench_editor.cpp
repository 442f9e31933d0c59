// The editor on an Xvfb of its own, on corpus captures: the time from the request to the first
// frame on the screen (1920x1080 and 3840x2160), each repaint while a rectangle is dragged over
// a 3840x2160 capture with 200 marks, a save from the editor against a plain save of the same
// picture, and the memory the editor takes beside the capture. Each line prints its goal; the
// peers take seconds to show their editors, so there is no peer to run beside.

#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/markup/Mark.h"
#include "app/ui/Application.h"
#include "app/ui/editor/EditorWindow.h"
#include "app/ui/editor/MarkPainter.h"
#include "bench/BenchCorpus.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"
#include "save/SaveTypes.h"
#include "tests/harness/XServer.h"
#include "tools/ConvertInput.h"

namespace snapdeck {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Waits until the X server has dealt with everything sent to it: what was drawn is on the
// screen.
void SyncWithServer() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return;
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void SpinUntil(const bool& Done) {
  while (!Done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  SyncWithServer();
}

std::unique_ptr<TBitmap> Capture(const bench::TCorpus& Corpus, const std::string& Prefix) {
  for (const auto& image : Corpus.Images) {
    if (image.Name.rfind(Prefix, 0) != 0) continue;
    std::ifstream in(image.Ppm, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return ReadCapture(bytes, 32);
  }
  return nullptr;
}

// Writes over 96 MB, so that neither picture of a save comes to it from the caches while the
// other comes from memory.
void EvictCaches() {
  static std::vector<std::uint8_t> sweep(96u << 20);
  for (std::size_t i = 0; i < sweep.size(); i += 64) sweep[i] = std::uint8_t(sweep[i] + 1);
}

const char* Verdict(bool Met) {
  return Met ? "met" : "missed";
}

void OpenTimes(const std::string& Name, const TBitmap& Capture, double Goal) {
  std::vector<double> times;
  for (int run = 0; run < 6; ++run) {
    bool painted = false;
    const auto start = Clock::now();
    auto* window = new EditorWindow(Capture);
    window->View->OnFirstPaint = [&painted] { painted = true; };
    window->show();
    SpinUntil(painted);
    times.push_back(Ms(Clock::now() - start));
    delete window;
    QCoreApplication::processEvents();
  }
  const double first = times.front();
  const double median = Median({times.begin() + 1, times.end()});
  std::printf("open %s: first %.1f ms, then median %.1f ms, goal %.0f ms %s\n", Name.c_str(), first,
              median, Goal, Verdict(std::max(first, median) <= Goal));
  std::fflush(stdout);
}

std::vector<Mark> Marks(int Count, int Width, int Height, std::mt19937& Random) {
  std::vector<Mark> marks;
  std::uniform_int_distribution<int> x(0, Width - 1), y(0, Height - 1), kind(0, 9), size(20, 300);
  for (int i = 0; i < Count; ++i) {
    Mark m;
    m.Kind = static_cast<MarkKind>(kind(Random));
    const TPoint at{x(Random), y(Random)};
    m.Points = {at, {at.X + size(Random), at.Y + size(Random)}};
    if (m.Kind == mkPen || m.Kind == mkHighlighter) m.Points.push_back({at.X, at.Y + 40});
    if (m.Kind == mkText) {
      m.Text = "step " + std::to_string(i);
      m.Points.resize(1);
      m.Extent = MeasureMarkText(m.Text, m.Style.FontSize);
    }
    if (m.Kind == mkCounter) m.Points.resize(1);
    marks.push_back(m);
  }
  return marks;
}

void SendMouse(QWidget* To, QEvent::Type Type, QPoint At) {
  QMouseEvent event(Type, QPointF(At), To->mapToGlobal(QPointF(At)),
                    Type == QEvent::MouseButtonRelease ? Qt::LeftButton : Qt::LeftButton,
                    Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(To, &event);
}

void RepaintTimes(const TBitmap& Capture) {
  std::mt19937 random(22);
  EditorWindow window(Capture);
  for (const Mark& m : Marks(200, Capture.Width(), Capture.Height(), random)) {
    window.View->Model().Add(m);
  }
  bool painted = false;
  window.View->OnFirstPaint = [&painted] { painted = true; };
  window.show();
  SpinUntil(painted);
  window.View->SetTool(etRectangle);
  SendMouse(window.View, QEvent::MouseButtonPress, {200, 150});
  std::vector<double> times;
  for (int i = 1; i <= 80; ++i) {
    const auto start = Clock::now();
    SendMouse(window.View, QEvent::MouseMove, {200 + 9 * i, 150 + 6 * i});
    QCoreApplication::processEvents();
    SyncWithServer();
    times.push_back(Ms(Clock::now() - start));
  }
  SendMouse(window.View, QEvent::MouseButtonRelease, {200 + 9 * 80, 150 + 6 * 80});
  QCoreApplication::processEvents();
  const double median = Median(times);
  std::sort(times.begin(), times.end());
  const double most = times.back();
  const double p95 = times[times.size() * 95 / 100];
  std::printf(
      "repaint while dragging a rectangle, %dx%d with 200 marks: median %.2f ms, 95th "
      "percentile %.2f ms, max %.2f ms, goal 8 ms each %s\n",
      Capture.Width(), Capture.Height(), median, p95, most, Verdict(most <= 8.0));
  std::fflush(stdout);
}

void SaveTimes(const bench::TCorpus& Corpus, const std::string& Name, const TBitmap& Capture) {
  std::mt19937 random(7);
  EditorWindow window(Capture);
  for (const Mark& m : Marks(20, Capture.Width(), Capture.Height(), random)) {
    window.View->Model().Add(m);
  }
  for (const TSaveType type : {stPNG, stJPEG, stBMP, stGIF}) {
    const std::string ext(SaveTypeInfo(type).Ext);
    // Two files, each removed before it is written again: a file written over just after it
    // was written costs the second writer more than the first.
    const std::string plainFile = Corpus.Scratch("plain." + ext);
    const std::string editedFile = Corpus.Scratch("edited." + ext);
    // The fastest of seven runs of each, in turns, so that the load of a shared machine
    // touches both alike.
    std::vector<double> plainTimes, editorTimes;
    for (int run = 0; run < 7; ++run) {
      // The same picture as a bitmap of its own, made before the clock starts: a save of it
      // is what the main window's Save does with a capture.
      TPicture plain;
      plain.SetGraphic(window.View->EditedBitmap());
      plain.Bitmap().ScanLine(0);  // pixels of its own, as a capture has
      std::filesystem::remove(plainFile);
      EvictCaches();
      auto start = Clock::now();
      WritePicture(type, plain, plainFile);
      plainTimes.push_back(Ms(Clock::now() - start));
      std::filesystem::remove(editedFile);
      EvictCaches();
      start = Clock::now();
      TPicture edited;
      edited.SetGraphic(window.View->EditedBitmap());
      WritePicture(type, edited, editedFile);
      editorTimes.push_back(Ms(Clock::now() - start));
    }
    const double ours = *std::min_element(editorTimes.begin(), editorTimes.end());
    const double base = *std::min_element(plainTimes.begin(), plainTimes.end());
    std::printf(
        "save %s from the editor, %s: editor %.1f ms, plain save %.1f ms, ratio %.3f, "
        "goal at most 1.1 %s\n",
        ext.c_str(), Name.c_str(), ours, base, ours / base, Verdict(ours / base <= 1.1));
    std::fflush(stdout);
  }
}

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

void MemoryUse(const TBitmap& Capture) {
  const long before = ResidentBytes();
  std::mt19937 random(3);
  {
    EditorWindow window(Capture);
    bool painted = false;
    window.View->OnFirstPaint = [&painted] { painted = true; };
    window.show();
    SpinUntil(painted);
    MarkupModel& model = window.View->Model();
    for (const Mark& m : Marks(200, Capture.Width(), Capture.Height(), random)) model.Add(m);
    // Many steps: moves, a crop and its undo, undo and redo of all of it.
    for (int i = 0; i < 500; ++i) model.Move(model.Marks()[std::size_t(i % 200)].Id, 3, -2);
    model.CropTo({100, 100, Capture.Width() - 100, Capture.Height() - 100});
    while (model.Undo()) {
    }
    while (model.Redo()) {
    }
    QCoreApplication::processEvents();
    SyncWithServer();
    const long during = ResidentBytes();
    const double capture = 4.0 * Capture.Width() * Capture.Height();
    const double times = double(during - before) / capture;
    std::printf(
        "memory of the editor, %dx%d with 200 marks and 1,200 steps: %.1f MB, %.2f times "
        "the 32-bit capture, goal at most 3 %s\n",
        Capture.Width(), Capture.Height(), double(during - before) / 1e6, times,
        Verdict(times <= 3.0));
    std::fflush(stdout);
  }
}

}  // namespace
}  // namespace snapdeck

int main(int argc, char** argv) {
  using namespace snapdeck;
  if (const std::string missing = test::XServer::MissingReason(); !missing.empty()) {
    std::printf("editor: skipped, %s\n", missing.c_str());
    return 0;
  }
  const char* named = std::getenv("SNAPDECK_CORPUS");
  const bench::TCorpus corpus(named != nullptr && *named != '\0' ? named : SNAPDECK_CORPUS_DIR);
  const auto hd = Capture(corpus, "p1");
  const auto uhd = Capture(corpus, "p6");
  if (!hd || !uhd) {
    std::fprintf(stderr, "bench_editor: the corpus lacks p1 or p6\n");
    return 1;
  }
  test::XServer server;
  qputenv("QT_QPA_PLATFORM", "xcb");
  TApplication app(argc, argv);
  // Qt's own start (fonts, the connection's buffers) is the program's, not the editor's: one
  // editor comes and goes before the memory is measured, before the other runs grow the heap.
  {
    EditorWindow warmUp(*hd);
    bool painted = false;
    warmUp.View->OnFirstPaint = [&painted] { painted = true; };
    warmUp.show();
    SpinUntil(painted);
  }
  QCoreApplication::processEvents();
  MemoryUse(*uhd);
  OpenTimes("1920x1080", *hd, 100);
  OpenTimes("3840x2160", *uhd, 150);
  RepaintTimes(*uhd);
  SaveTimes(corpus, "1920x1080", *hd);
  SaveTimes(corpus, "3840x2160", *uhd);
  return 0;
}
