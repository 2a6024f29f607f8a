// The QApplication of a Qt test executable: created by the tests' main (qt_test_main.cpp)
// before any test runs, on the offscreen platform, and destroyed before Qt's own statics.
#pragma once

#include <QApplication>

namespace qttest {

inline QApplication& app() {
  return *static_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace qttest
