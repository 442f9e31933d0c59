// The portal tests' main: the portal clients need a Qt event loop, so a QCoreApplication
// lives for the whole run (no display is needed).

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
