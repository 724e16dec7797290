// The GUI tests' main: one QApplication for the process, on the offscreen
// platform unless another one is asked for. The offscreen screen is a laptop's
// 1366 x 768, the smallest the main window must fit on.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TRELVANI_UI_TEST_SCREEN);
  }
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
