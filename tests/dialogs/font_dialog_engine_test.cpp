// The font dialog on the real rich text box: the document comes back as plain text in the
// chosen font, and the arrangement pass formats the registered words again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "adapters/box_adapter.h"
#include "adapters/common_dialog_adapter.h"
#include "control/scrivora.h"
#include "platform/font/font.h"
#include "platform/ole/bstr.h"
#include "platform/ui/forms_headless.h"
#include "platform/ui/headless_script.h"
#include "tests/support/recording_site.h"

namespace {

using nlohmann::json;
using ole::LONG;
using ole::VARIANT_BOOL;

// Runs ShowSetFont against the real rich text box and the real common dialog adapter, with the
// window's user scripted. A test prepares the text, queues a click through show, and then selects
// a range and reads its bold state to see what formatting is left. SetUp clears the snapshots and
// messages left by earlier tests.
class FontDialogOnTheEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::headless::reset();
    ui::headless_forms().clear();
  }
  void show(json actions) {
    ui::headless_forms().queue(std::move(actions));
    control_.ShowSetFont();
  }
  scrivora::testing::RecordingSite site_;
  scrivora::Scrivora control_{adapters::make_rich_text_box(), adapters::make_common_dialog(),
                              site_};
};

TEST_F(FontDialogOnTheEngine, FormattingIsDroppedAfterCancelAndAccept) {
  // In "plain bold italic" the word starts at offset 6, after five letters and a blank. The check
  // moves the selection as a side effect.
  auto bold_word_is_bold = [&] {
    LONG start = 6, length = 4;  // "bold"
    control_.let_SelStart(start);
    control_.let_SelLength(length);
    return control_.SelFormatValue(scrivora::SelFormat::Bold) == ole::Variant::from_bool(true);
  };
  for (const char* button : {"cbCancel", "cbAccept"}) {
    SCOPED_TRACE(button);
    control_.let_TextRTF(
        u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 plain {\\b bold} {\\i italic}\\par}");
    // Without this check, a document that never became bold would pass the test below.
    ASSERT_TRUE(bold_word_is_bold());
    const std::u16string text = control_.Text();
    show(json::array({{{"select", {"FontSizeList", "20"}}}, {{"click", button}}}));
    EXPECT_EQ(control_.Text(), text);
    EXPECT_FALSE(bold_word_is_bold());
  }
  // The last round was the accepted one, so the chosen 20 points are stored as 20 * 10000.
  EXPECT_EQ(font::describe(control_.Font().get()).size.int64, 200000);
}

TEST_F(FontDialogOnTheEngine, RegisteredWordsAreFormattedAgain) {
  std::u16string word = u"keyword";
  // -1 is True for a VARIANT_BOOL.
  VARIANT_BOOL bold = -1, no = 0;
  LONG colour = 255;
  control_.AddArrangableWord(word, bold, colour, no, no, no);
  control_.let_ArrangeWords(-1);
  control_.let_Text(u"a keyword here");
  ASSERT_NE(control_.TextRTF().find(u"\\b"), std::u16string::npos);
  // Cancelling re-enters plain text too, so bold found afterwards must come from the arrangement
  // pass.
  show(json::array({{{"click", "cbCancel"}}}));
  EXPECT_EQ(control_.Text(), u"a keyword here");
  // "a " takes two characters, and the registered word has seven.
  LONG start = 2, length = 7;
  control_.let_SelStart(start);
  control_.let_SelLength(length);
  EXPECT_EQ(control_.SelFormatValue(scrivora::SelFormat::Bold), ole::Variant::from_bool(true));
}

}  // namespace
