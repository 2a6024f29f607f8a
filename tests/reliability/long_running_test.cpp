// A host that runs for a long time on the headless backend: the record of what was shown
// keeps only the recent showings, so memory stays flat however often the control's
// dialogs are shown.
#include <gtest/gtest.h>

#include "platform/ui/forms_headless.h"
#include "platform/ui/headless_script.h"
#include "tests/reliability/hosted_control.h"

namespace {

using namespace ole;
using reliability::HostedControl;

TEST(LongRunning, RecordOfShownDialogsStaysBounded) {
  ui::headless::reset();
  HostedControl control;
  const std::size_t showings = ui::headless::MaxShown + 200;
  for (std::size_t i = 0; i < showings; ++i) {
    ASSERT_EQ(control.call(u"ShowAboutBox", {}), S_OK);
    ASSERT_EQ(
        control.call(u"ShowOpenFile", {Variant::from_string(u"All|*.*"), Variant::from_i4(0)}),
        S_OK);
  }
  EXPECT_LE(ui::headless::shown().size(), ui::headless::MaxShown);
  EXPECT_LE(ui::headless_forms().shown().size(), ui::headless::MaxShown);
  // The newest showing is the last one kept.
  ASSERT_FALSE(ui::headless::shown().empty());
  EXPECT_EQ(ui::headless::shown().back().kind, "file_dialogs");
}

}  // namespace
