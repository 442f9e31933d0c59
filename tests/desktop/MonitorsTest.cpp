// The monitor defaults of the screen interface and the choice of the primary monitor.

#include <gtest/gtest.h>

#include <memory>

#include "desktop/fakes/FakeScreenGrabber.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {
namespace {

TEST(Monitors, AScreenWithoutMonitorsIsOnePrimaryMonitorAtTheOrigin) {
  FakeScreenGrabber screen(std::make_shared<FakeScreenDevice>(32), ScreenSize{1280, 1024});
  const TMonitor only{"", {0, 0, 1280, 1024}, true};
  EXPECT_EQ(screen.Monitors(), std::vector<TMonitor>{only});
  EXPECT_EQ(screen.WholeScreen(), (TRect{0, 0, 1280, 1024}));
  EXPECT_EQ(PrimaryMonitor(screen), only);
}

TEST(Monitors, ThePrimaryMonitorMayLieRightOfAnother) {
  FakeScreenGrabber screen(std::make_shared<FakeScreenDevice>(32), ScreenSize{1920, 1080});
  screen.MonitorList = {{"DUMMY0", {0, 0, 1920, 1080}, false},
                        {"DUMMY1", {1920, 0, 3200, 1024}, true}};
  EXPECT_EQ(screen.WholeScreen(), (TRect{0, 0, 3200, 1080}));
  EXPECT_EQ(PrimaryMonitor(screen), screen.MonitorList[1]);
  // None marked primary: the whole screen from the origin, as on one monitor.
  screen.MonitorList[1].Primary = false;
  EXPECT_EQ(PrimaryMonitor(screen), (TMonitor{"", {0, 0, 3200, 1080}, true}));
}

}  // namespace
}  // namespace snapdeck
