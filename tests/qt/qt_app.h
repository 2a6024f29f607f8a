// One QApplication for every Qt test of a test executable, created on first use (the
// tests run with the offscreen platform).
#pragma once

#include <QApplication>

namespace qttest {

inline QApplication& app() {
  // The tests never need a display, whatever the environment says.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "scrivora-qt-tests";
  static char* argv[] = {name, nullptr};
  static QApplication instance(argc, argv);
  return instance;
}

}  // namespace qttest
