// The screen font list from fontconfig.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/ui.h"

namespace {

// Checks the font list against the installed fonts, so it needs at least one on the machine.
TEST(ScreenFonts, RealFamiliesSortedUniqueWithoutEmptyNames) {
  const std::vector<std::u16string> fonts = ui::screen_fonts();
  ASSERT_FALSE(fonts.empty()) << "fontconfig offers no font on this machine";
  EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));
  // Comparing neighbours finds every duplicate only because the list is sorted.
  EXPECT_EQ(std::adjacent_find(fonts.begin(), fonts.end()), fonts.end());
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), u""), 0);
}

}  // namespace
