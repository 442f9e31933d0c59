// The image view under a device pixel ratio of 2 (QT_SCALE_FACTOR=2): the picture keeps one
// image pixel per device pixel, and mouse positions come out in image and screen pixels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/ui/ImageView.h"

namespace snapdeck {
namespace {

QImage Pattern(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 2, y * 4, (x * 7 + y) & 0xFF));
  }
  return image;
}

TEST(ScaledView, PicturesStayOneToOneInDevicePixels) {
  ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
  QWidget window;
  TImage image(&window);
  image.SetAutoSize(true);
  const QImage picture = Pattern(100, 50);
  image.SetShownImage(picture);
  EXPECT_EQ(image.size(), QSize(50, 25));
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage shown = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(100, 50));
  EXPECT_EQ(shown, picture);
}

TEST(ScaledView, MousePositionsAreInDevicePixels) {
  QWidget window;
  window.setGeometry(0, 0, 200, 100);
  TImage image(&window);
  image.setGeometry(0, 0, 200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QPoint at, screen;
  image.OnMouseDown = [&](std::int32_t x, std::int32_t y, QPoint s) {
    at = {x, y};
    screen = s;
  };
  QTest::mousePress(&image, Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_EQ(at, QPoint(60, 40));
  EXPECT_EQ(screen, image.mapToGlobal(QPoint(30, 20)) * 2);
}

}  // namespace
}  // namespace snapdeck

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
