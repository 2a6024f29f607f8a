// Persistence on the real rich text box: what survives a save and reload, and a value
// the box refuses ending the load with the box's error.
#include <gtest/gtest.h>

#include "adapters/box_adapter.h"
#include "control/scrivora.h"
#include "platform/container/property_bag.h"
#include "platform/font/font.h"
#include "platform/ole/com_error.h"
#include "platform/ui/headless_script.h"
#include "tests/support/recording_site.h"
#include "tests/support/test_control.h"

namespace scrivora::testing {
namespace {

// Checks which control settings survive a trip through a PropertyBag when the control sits on the
// box from make_rich_text_box. The first test writes one control into a bag and reads it into a
// second, separate control, so nothing can pass between them except the bag; the other two read a
// hand-made or empty bag. Each test resets the headless messages first, since the closing checks
// on shown() count them. In RealControl, site comes before control because it must exist when
// control is constructed.
struct RealControl {
  RecordingSite site;
  Scrivora control{adapters::make_rich_text_box(), std::make_unique<IdleDialog>(), site};
};

TEST(RealBoxPersistence, AFormattedDocumentComesBackAsItsPlainTextOnly) {
  ui::headless::reset();
  RealControl saved;
  saved.control.let_TextRTF(
      u"{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}"
      u"\\pard\\li720 plain \\b bold\\b0  \\cf1 red\\cf0\\par}");
  saved.control.let_ToolTipText(u"hint");
  saved.control.let_MaxLength(100);
  const std::u16string text = saved.control.Text();
  auto bag = container::PropertyBag::create();
  saved.control.WriteProperties(*bag);

  RealControl loaded;
  loaded.control.ReadProperties(*bag);
  EXPECT_EQ(loaded.control.Text(), text);
  EXPECT_EQ(loaded.control.ToolTipText(), u"hint");
  EXPECT_EQ(loaded.control.MaxLength(), 100);
  loaded.control.let_SelStart(0);
  loaded.control.let_SelLength(static_cast<LONG>(text.size()));
  // The selection covers the word that was saved as bold, so False means the reload dropped its
  // formatting.
  EXPECT_EQ(loaded.control.SelFormatValue(SelFormat::Bold), ole::Variant::from_bool(false));
  EXPECT_TRUE(ui::headless::shown().empty());
}

TEST(RealBoxPersistence, AnEmptyBagNamesTheRealFontCourierNewAndKeepsItsSize) {
  ui::headless::reset();
  RealControl c;
  const font::FontDesc before = font::describe(c.control.Font().get());
  auto bag = container::PropertyBag::create();
  c.control.ReadProperties(*bag);
  const font::FontDesc after = font::describe(c.control.Font().get());
  EXPECT_EQ(after.name, u"courier new");
  // Sizes are compared as scaled integers, 10000 to the point, so no rounding is involved.
  EXPECT_EQ(after.size.int64, before.size.int64);
  ASSERT_EQ(ui::headless::shown().size(), 1u);
  EXPECT_EQ(ui::headless::shown()[0].what.value("text", ""), "font-error");
}

TEST(RealBoxPersistence, AValueTheBoxRefusesEndsTheLoadWithItsError) {
  ui::headless::reset();
  RealControl c;
  auto bag = container::PropertyBag::create();
  bag->set(u"BorderStyle", ole::Variant::from_i4(5));
  // This value is acceptable by itself; that the text is still empty afterwards shows the load
  // ended before applying it.
  bag->set(u"Text", ole::Variant::from_string(u"not applied"));
  try {
    c.control.ReadProperties(*bag);
    // Records the failure without leaving the test, so the state checks below still run.
    ADD_FAILURE() << "no error";
  } catch (const ole::ComError& e) {
    EXPECT_EQ(e.number(), 380);
  }
  EXPECT_EQ(c.control.Text(), u"");
  EXPECT_EQ(c.control.BorderStyle(), 1);
  EXPECT_TRUE(ui::headless::shown().empty());
}

}  // namespace
}  // namespace scrivora::testing
