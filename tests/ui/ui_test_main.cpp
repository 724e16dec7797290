// The GUI tests' main: one QApplication for the process, on the offscreen
// platform unless another one is asked for, with the program's screen
// (TRELVANI_UI_TEST_SCREEN) at its scale (TRELVANI_UI_TEST_SCALE) unless the
// environment gives another, and where the platform reads fonts from one
// folder (TRELVANI_UI_TEST_FONTS, empty where it does not) that folder.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TRELVANI_UI_TEST_SCREEN);
  }
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", TRELVANI_UI_TEST_SCALE);
  if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR") && *TRELVANI_UI_TEST_FONTS != '\0') {
    qputenv("QT_QPA_FONTDIR", TRELVANI_UI_TEST_FONTS);
  }
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
