// main of the Qt tests: the application object lives on main's stack around the tests.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // The tests never need a display, whatever the environment says.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
