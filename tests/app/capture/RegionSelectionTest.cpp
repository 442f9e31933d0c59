// Press, drag and release on the overlay against a fake host.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/capture/RegionSelection.h"

namespace snapdeck {
namespace {

class FakeSelectionHost : public ISelectionHost {
 public:
  std::vector<std::string> calls;
  std::vector<TSelectionDrawing> drawings;
  bool grabThrows = false;

  void RestoreCleanPicture() override { calls.push_back("restore"); }
  void DrawSelection(const TSelectionDrawing& d) override {
    calls.push_back("draw " + d.Label);
    drawings.push_back(d);
  }
  void GrabIntoMainImage(const TRect& r) override {
    calls.push_back("grab " + std::to_string(r.Left) + "," + std::to_string(r.Top) + " " +
                    std::to_string(r.Width()) + "x" + std::to_string(r.Height()));
    if (grabThrows) throw std::runtime_error("grab failed");
  }
  void ShowMainWindow() override { calls.push_back("show main"); }
  void HideOverlay() override { calls.push_back("hide overlay"); }
};

using Calls = std::vector<std::string>;

class RegionSelectionTest : public ::testing::Test {
 protected:
  FakeSelectionHost host;
  RegionSelection selection{host};

  void Press(TPoint p) { selection.Image1MouseDown(p.X, p.Y, p); }
  void Move(TPoint p) { selection.Image1MouseMove(p.X, p.Y); }
  void Release(TPoint p) { selection.Image1MouseUp(p); }
};

TEST_F(RegionSelectionTest, DragBothWaysCapturesTheSameRectangle) {
  const std::pair<TPoint, TPoint> drags[] = {{{100, 100}, {219, 179}}, {{219, 179}, {100, 100}}};
  const char* labels[] = {"draw 120, 80", "draw -120, -80"};
  for (int i = 0; i < 2; ++i) {
    host.calls.clear();
    Move(drags[i].first);  // before the press: nothing
    Press(drags[i].first);
    EXPECT_TRUE(selection.Selecting);
    Move(drags[i].second);
    Release(drags[i].second);
    EXPECT_EQ(host.calls,
              (Calls{labels[i], "restore", "grab 100,100 120x80", "show main", "hide overlay"}));
    EXPECT_FALSE(selection.Selecting);
  }
}

TEST_F(RegionSelectionTest, VerticalDragCapturesAOnePixelColumn) {
  Press({300, 40});
  Move({300, 90});
  Release({300, 90});
  EXPECT_EQ(host.drawings.back().Label, "-1, 51");
  EXPECT_EQ(host.calls[2], "grab 300,40 1x51");
}

TEST_F(RegionSelectionTest, PressAndReleaseInPlaceCapturesOnePixelWithoutDrawing) {
  Press({5, 6});
  Release({5, 6});
  EXPECT_EQ(host.calls, (Calls{"restore", "grab 5,6 1x1", "show main", "hide overlay"}));
}

TEST_F(RegionSelectionTest, ReleaseWithoutPressSpansFromThePreviousPressPoint) {
  Release({30, 20});
  EXPECT_EQ(host.calls[1], "grab 0,0 31x21");
  Press({40, 40});
  Release({50, 45});
  host.calls.clear();
  Release({60, 60});
  EXPECT_EQ(host.calls[1], "grab 40,40 21x21");
}

TEST_F(RegionSelectionTest, AnotherButtonPressedWhileDraggingRestarts) {
  Press({10, 10});
  Move({20, 20});
  Press({15, 12});
  Move({25, 22});
  EXPECT_EQ(host.drawings.back().Label, "11, 11");
  Release({25, 22});
  const Calls tail(host.calls.end() - 3, host.calls.end());
  EXPECT_EQ(tail, (Calls{"grab 15,12 11x11", "show main", "hide overlay"}));
}

TEST_F(RegionSelectionTest, CancelEndsWithoutCapture) {
  Press({10, 10});
  Move({20, 20});
  host.calls.clear();
  selection.Cancel();
  EXPECT_EQ(host.calls, (Calls{"restore", "show main", "hide overlay"}));
  EXPECT_FALSE(selection.Selecting);
}

TEST_F(RegionSelectionTest, AFailingGrabStillEndsTheSelection) {
  host.grabThrows = true;
  Press({1, 1});
  EXPECT_THROW(Release({4, 4}), std::runtime_error);
  EXPECT_EQ(host.calls, (Calls{"restore", "grab 1,1 4x4", "show main", "hide overlay"}));
  EXPECT_FALSE(selection.Selecting);
}

}  // namespace
}  // namespace snapdeck
