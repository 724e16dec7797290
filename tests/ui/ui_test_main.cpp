// The GUI tests' main: one QApplication for the process, on the offscreen
// platform unless another one is asked for, with the program's screen
// (TRELVANI_UI_TEST_SCREEN) at its scale (TRELVANI_UI_TEST_SCALE) unless the
// environment gives another.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TRELVANI_UI_TEST_SCREEN);
  }
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", TRELVANI_UI_TEST_SCALE);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
