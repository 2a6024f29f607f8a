// main of the Qt tests: the application object lives on main's stack around the tests.
// Tests that host the control get the built kelvane.ocx registered first, since their
// controls come from the class loader.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#ifdef KELVANE_OCX
#include "apps/scrivpad/registration.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#endif

int main(int argc, char** argv) {
  // The tests never need a display, whatever the environment says.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
#ifdef KELVANE_OCX
  // Listing the tests (as the build does, outside the test registry) registers nothing.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  try {
    scrivpad::ensure_registered(KELVANE_OCX);
  } catch (const ole::ComError& e) {
    std::fprintf(stderr, "cannot register %s: %s\n", KELVANE_OCX,
                 ole::to_utf8(e.description()).c_str());
    return 1;
  }
#endif
  return RUN_ALL_TESTS();
}
