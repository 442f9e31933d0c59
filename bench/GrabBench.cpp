// Times our full-screen grab into a bitmap (ScreenShot over XcbScreenGrabber, the bitmap reused
// as the main window reuses its image) against the bare request that fetches the same pixels:
// a shared-memory GetImage into an attached segment (goal: ratio 0.77, ours within 1.3 times),
// and for the fallback path one plain GetImage; and a grab into a new bitmap, as the command
// line makes one, against a grab into a new shared segment. Each case runs on an Xvfb of its
// own, started and stopped here.
// Usage: bench_grab   prints "case: ours A ms, peer B ms, ratio B/A" per case.

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/ScreenShot.h"
#include "desktop/x11/XcbScreenDevice.h"
#include "desktop/x11/XcbScreenGrabber.h"
#include "platform/Bitmap.h"
#include "tests/harness/XServer.h"

namespace {

using namespace snapdeck;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 5;
// Ours within 1.3 times the bare shared-memory request.
constexpr double kSharedMemoryGoal = 0.77;
constexpr int kRounds = 41;

double Milliseconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs both in turns and gives the median time of each.
std::pair<double, double> Race(const std::function<void()>& ours,
                               const std::function<void()>& peer) {
  for (int i = 0; i < kWarmUp; ++i) {
    ours();
    peer();
  }
  std::vector<double> a, b;
  for (int i = 0; i < kRounds; ++i) {
    a.push_back(Milliseconds(ours));
    b.push_back(Milliseconds(peer));
  }
  std::nth_element(a.begin(), a.begin() + kRounds / 2, a.end());
  std::nth_element(b.begin(), b.begin() + kRounds / 2, b.end());
  return {a[kRounds / 2], b[kRounds / 2]};
}

// Paints a few coloured bands, so that the screen is not one value.
void Paint(xcb_connection_t* c, xcb_screen_t* screen) {
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, screen->root, 0, nullptr);
  for (std::uint32_t i = 0; i < 64; ++i) {
    const std::uint32_t colour = i * 0x040810u;
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t band{std::int16_t(i * 30), 0, 30, screen->height_in_pixels};
    xcb_poly_fill_rectangle(c, screen->root, gc, 1, &band);
  }
  xcb_free_gc(c, gc);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// One line of the case; with a Goal above 0 (the least ratio wanted) the line ends with the goal
// and whether this run met it.
void Report(const std::string& name, std::pair<double, double> times, const char* peer,
            double goal = 0) {
  const double ratio = times.second / times.first;
  std::printf("%s: ours %.2f ms, %s %.2f ms, ratio %.2f", name.c_str(), times.first, peer,
              times.second, ratio);
  if (goal > 0) std::printf(", goal %.2f %s", goal, ratio >= goal ? "met" : "missed");
  std::printf("\n");
  std::fflush(stdout);
}

void BenchDepth(int depth) {
  test::XServer server({.Depth = depth, .WindowManager = false});
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) throw std::runtime_error("cannot connect to Xvfb");
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  Paint(c, screen);
  const std::uint16_t width = screen->width_in_pixels;
  const std::uint16_t height = screen->height_in_pixels;

  auto device = std::make_shared<XcbScreenDevice>(c);
  const ScopedScreenDevice installed(device);
  const std::string size =
      std::to_string(width) + "x" + std::to_string(height) + " depth " + std::to_string(depth);
  TBitmap bitmap;

  // The bare shared-memory grab: one request into a segment attached once.
  const std::size_t bytes =
      std::size_t(width) * height * std::size_t(device->Format().BitsPerPixel / 8);
  const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  auto* data = static_cast<std::uint8_t*>(::shmat(id, nullptr, 0));
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  xcb_shm_attach(c, segment, std::uint32_t(id), 0);
  ::shmctl(id, IPC_RMID, nullptr);
  const auto bareShm = [&] {
    std::free(xcb_shm_get_image_reply(c,
                                      xcb_shm_get_image(c, screen->root, 0, 0, width, height, ~0u,
                                                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                      nullptr));
  };
  {
    XcbScreenGrabber grabber(device);
    if (!grabber.UsesSharedMemory()) throw std::runtime_error("Xvfb offers no MIT-SHM");
    Report("full screen " + size + ", shared memory",
           Race([&] { ScreenShot(grabber, 0, 0, width, height, bitmap); }, bareShm),
           "bare-shm-get-image", kSharedMemoryGoal);
  }
  xcb_shm_detach(c, segment);
  ::shmdt(data);

  // The fallback: plain GetImage requests against one bare GetImage of the whole screen.
  XcbScreenGrabber plain(device, false);
  const auto bareGetImage = [&] {
    std::free(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, width, height, ~0u),
        nullptr));
  };
  Report("full screen " + size + ", GetImage",
         Race([&] { ScreenShot(plain, 0, 0, width, height, bitmap); }, bareGetImage),
         "bare-get-image");

  // A grab into a new bitmap, as the command line makes one: GetImage in bands into pixels
  // faulted in once, against a new shared segment that the server and this process each fault
  // in (on a grabber of its own, which keeps no segment from an earlier grab).
  Report("full screen " + size + ", new bitmap",
         Race(
             [&] {
               TBitmap fresh;
               ScreenShot(plain, 0, 0, width, height, fresh);
             },
             [&] {
               XcbScreenGrabber shared(device);
               TBitmap fresh;
               ScreenShot(shared, 0, 0, width, height, fresh);
             }),
         "new-shared-segment");
  xcb_disconnect(c);
}

}  // namespace

int main() {
  if (const std::string missing = test::XServer::MissingReason(); !missing.empty()) {
    std::printf("grab: skipped, %s\n", missing.c_str());
    return 0;
  }
  try {
    BenchDepth(24);
    BenchDepth(16);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_grab: %s\n", e.what());
    return 1;
  }
  return 0;
}
