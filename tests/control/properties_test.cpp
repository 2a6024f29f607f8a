// The property surface: every write reaches the box member of its row and notifies the
// property's declared name; reads convert by group; a refused write notifies nothing.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/ole/com_error.h"
#include "tests/support/fake_font.h"
#include "tests/support/test_control.h"

namespace scrivora::testing {
namespace {

using ole::Variant;

// Drives the control's let, set and read operations against the fake box and checks both what the
// box received and which names the site was told. Simple writes are listed as table rows of this
// type, each run on a control of its own, while the other tests take up indexed tabs, Variant
// reads, number conversion, refused writes and the font reference. Two logs carry the results:
// calls on the box and changed on the site.
struct WriteCase {
  const char* name;  // the notification expected
  std::function<void(Scrivora&)> write;
  const char* box_call;  // the fake's log entry for the box write
};

// Each row must leave exactly one entry in each log, so a write that also touched another box
// member or notified twice would fail. That the notification depends on the write succeeding is
// shown by the refused-write test further down.
TEST(Properties, EveryWriteReachesItsBoxMemberThenNotifiesItsName) {
  // The expected texts follow the fake's log format: Booleans appear as -1 and 0, the color as an
  // unsigned number (0x8000000F is 2147483663), and Null and Empty as words. Several values, such
  // as 7 for BorderStyle or the text x for SelItalic, are there to show that the control passes
  // them on as they come.
  const std::vector<WriteCase> cases = {
      {"AutoVerbMenu", [](Scrivora& c) { c.let_AutoVerbMenu(-1); }, "AutoVerbMenu=-1"},
      {"BackColor", [](Scrivora& c) { c.let_BackColor(0x8000000F); }, "BackColor=2147483663"},
      {"BorderStyle", [](Scrivora& c) { c.let_BorderStyle(7); }, "BorderStyle=7"},
      {"BulletIndent", [](Scrivora& c) { c.let_BulletIndent(360); }, "BulletIndent=360"},
      {"Enabled", [](Scrivora& c) { c.let_Enabled(0); }, "Enabled=0"},
      {"HideSelection", [](Scrivora& c) { c.let_HideSelection(0); }, "HideSelection=0"},
      {"Locked", [](Scrivora& c) { c.let_Locked(-1); }, "Locked=-1"},
      {"MaxLength", [](Scrivora& c) { c.let_MaxLength(-5); }, "MaxLength=-5"},
      {"MousePointer", [](Scrivora& c) { c.let_MousePointer(42); }, "MousePointer=42"},
      {"RightMargin", [](Scrivora& c) { c.let_RightMargin(-720); }, "RightMargin=-720"},
      {"Text", [](Scrivora& c) { c.let_Text(u"abc"); }, "Text=abc"},
      {"ToolTipText", [](Scrivora& c) { c.let_ToolTipText(u"tip"); }, "ToolTipText=tip"},
      {"SelAlignment",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::Alignment, Variant::from_i2(2)); },
       "SelAlignment=2"},
      {"SelBold",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::Bold, Variant::from_bool(true)); },
       "SelBold=-1"},
      {"SelBullet", [](Scrivora& c) { c.let_SelFormatValue(SelFormat::Bullet, Variant::null()); },
       "SelBullet=Null"},
      {"SelCharOffset",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::CharOffset, Variant::from_i4(-30)); },
       "SelCharOffset=-30"},
      {"SelColor",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::Color, Variant::from_i4(255)); },
       "SelColor=255"},
      {"SelFontName",
       [](Scrivora& c) {
         c.let_SelFormatValue(SelFormat::FontName, Variant::from_string(u"Tahoma"));
       },
       "SelFontName=Tahoma"},
      {"SelFontSize",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::FontSize, Variant::from_r8(10.5)); },
       "SelFontSize=10.5"},
      {"SelHangingIndent",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::HangingIndent, Variant::from_i4(1)); },
       "SelHangingIndent=1"},
      {"SelIndent",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::Indent, Variant::from_i4(2)); },
       "SelIndent=2"},
      {"SelItalic",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::Italic, Variant::from_string(u"x")); },
       "SelItalic=x"},
      {"SelLength", [](Scrivora& c) { c.let_SelLength(0); }, "SelLength=0"},
      {"SelProtected",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::Protected, Variant::from_bool(false)); },
       "SelProtected=0"},
      {"SelRightIndent",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::RightIndent, Variant::from_i4(3)); },
       "SelRightIndent=3"},
      {"SelRTF", [](Scrivora& c) { c.let_SelRTF(u"{\\rtf1 x}"); }, "SelRTF={\\rtf1 x}"},
      {"SelStart", [](Scrivora& c) { c.let_SelStart(0); }, "SelStart=0"},
      {"SelStrikeThru",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::StrikeThru, Variant::from_i2(1)); },
       "SelStrikeThru=1"},
      {"SelTabCount",
       [](Scrivora& c) { c.let_SelFormatValue(SelFormat::TabCount, Variant::from_i2(4)); },
       "SelTabCount=4"},
      {"SelText", [](Scrivora& c) { c.let_SelText(u"t"); }, "SelText=t"},
      {"SelUnderline", [](Scrivora& c) { c.let_SelFormatValue(SelFormat::Underline, Variant()); },
       "SelUnderline=Empty"},
      {"TextRTF", [](Scrivora& c) { c.let_TextRTF(u"{\\rtf1 y}"); }, "TextRTF={\\rtf1 y}"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestControl f;
    c.write(*f.control);
    // Comparing the whole list also rules out a read of the old value before the write, since
    // reads can be logged too.
    EXPECT_EQ(f.box->calls, std::vector<std::string>{c.box_call});
    EXPECT_EQ(f.site.changed, std::vector<std::u16string>{ole::from_utf8(c.name)});
  }
}

TEST(Properties, SelTabsPassesElementOnAndNotifiesSelTabsForEveryIndex) {
  TestControl f;
  for (SHORT element : {SHORT{0}, SHORT{3}, SHORT{-1}, SHORT{99}}) {
    // The stored value depends on the element, 720, 723, 719 and 819 in turn, so a tab kept under
    // the wrong index would read back wrongly.
    f.control->let_SelTabs(element, Variant::from_i4(720 + element));
    EXPECT_EQ(f.control->SelTabs(element), Variant::from_i4(720 + element));
  }
  // The notified name carries no index, so four writes give the same name four times.
  EXPECT_EQ(f.site.changed, std::vector<std::u16string>(4, u"SelTabs"));
  // Each round logs a write and then a read, so index 2 is the write of the second round: element
  // 3 with 720 + 3.
  EXPECT_EQ(f.box->calls[2], "SelTabs(3)=723");
}

TEST(Properties, VariantReadsAreTheBoxsOwnIncludingNullAndEmpty) {
  TestControl f;
  f.box->sel[SelFormat::Bold] = Variant::null();
  f.box->sel[SelFormat::FontName] = Variant::from_string(u"Arial");
  EXPECT_TRUE(f.control->SelFormatValue(SelFormat::Bold).is_null());
  EXPECT_EQ(f.control->SelFormatValue(SelFormat::FontName), Variant::from_string(u"Arial"));
  // Nothing was stored for Italic, and it must read as Empty rather than Null, because callers can
  // tell the two apart.
  EXPECT_TRUE(f.control->SelFormatValue(SelFormat::Italic).is_empty());
}

TEST(Properties, LongOverSingleReadsRoundHalvesToEven) {
  struct Case {
    float box;
    LONG read;
  };
  // A half goes to the even neighbor, so 2.5 gives 2 but 3.5 gives 4, while 2.5001 is past the
  // half and gives 3. The last two rows are the ends of the range: 2147483520 is the largest
  // single below 2^31, where singles are 128 apart, and -2147483648 is exactly the smallest LONG.
  const Case cases[] = {{2.5f, 2},
                        {3.5f, 4},
                        {-2.5f, -2},
                        {2.4999f, 2},
                        {2.5001f, 3},
                        {-0.5f, 0},
                        {12.5f, 12},
                        {13.5f, 14},
                        {2147483520.f, 2147483520},
                        {-2147483648.f, std::numeric_limits<LONG>::min()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    TestControl f;
    // The same value goes into both single-valued members, as both properties must follow the same
    // rounding.
    f.box->bullet_indent = c.box;
    f.box->right_margin = c.box;
    EXPECT_EQ(f.control->BulletIndent(), c.read);
    EXPECT_EQ(f.control->RightMargin(), c.read);
  }
}

TEST(Properties, LongOverSingleReadOutsideTheLongRangeIsTheOverflowError) {
  // 2147483648 is one more than the largest LONG, and -2147483904 is the next single below the
  // smallest. Infinity and NaN have no whole number at all. In C++ a plain cast of any of these is
  // undefined, so the range has to be checked before converting.
  for (float box : {2147483648.f, -2147483904.f, 1e30f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(box);
    TestControl f;
    f.box->bullet_indent = box;
    try {
      f.control->BulletIndent();
      ADD_FAILURE() << "no error";
    } catch (const ole::ComError& e) {
      EXPECT_EQ(e.code(), ole::CTL_E_OVERFLOW);
      // The number Basic code sees, which is the low word of the overflow code.
      EXPECT_EQ(e.number(), 6);
    }
  }
}

TEST(Properties, LongOverSingleWriteRoundsToTheNearestSingle) {
  TestControl f;
  // Above 2^24 singles are 2 apart, so 16777217 lies midway between 16777216 and 16777218 and goes
  // to the one with the even significand, 16777216. In the same way -16777219 lies between
  // -16777218 and -16777220 and ends at -16777220, so the tie does not simply go toward zero.
  f.control->let_BulletIndent(16777217);
  EXPECT_EQ(f.box->bullet_indent, 16777216.0f);
  f.control->let_RightMargin(-16777219);
  EXPECT_EQ(f.box->right_margin, -16777220.0f);
}

// Takes one write of each kind: a plain property, an indexed one, a selection format and an object
// reference. All four must let the box's error through and leave changed empty, so a listener is
// not told of a value that was not stored.
TEST(Properties, ARefusedWriteReachesTheCallerAndNotifiesNothing) {
  TestControl f;
  f.box->fail_on("BorderStyle");
  f.box->fail_on("SelTabs");
  f.box->fail_on("SelBold");
  f.box->fail_on("Font");
  SHORT element = 1;
  EXPECT_THROW(f.control->let_BorderStyle(5), ole::ComError);
  EXPECT_THROW(f.control->let_SelTabs(element, Variant::from_i4(1)), ole::ComError);
  EXPECT_THROW(f.control->let_SelFormatValue(SelFormat::Bold, Variant::null()), ole::ComError);
  EXPECT_THROW(f.control->set_Font(make_fake_font().get()), ole::ComError);
  EXPECT_TRUE(f.site.changed.empty());
}

TEST(Properties, FontIsAssignedByReferenceAndReadBackAsTheSameObject) {
  TestControl f;
  auto font = make_fake_font({.name = u"Tahoma"});
  f.control->set_Font(font.get());
  // Compares pointers, so a copy with the same name would not pass.
  EXPECT_EQ(f.box->font.get(), font.get());
  EXPECT_EQ(f.control->Font().get(), font.get());
  EXPECT_EQ(f.site.changed, std::vector<std::u16string>{u"Font"});
}

// The control does no range check of its own; whether a value is acceptable is left to the box,
// which here takes both.
TEST(Properties, ValuesOutsideTheirEnumerationsPassThroughUnchanged) {
  TestControl f;
  f.control->let_BackColor(0x80000012);
  f.control->let_MaxLength(-1);
  EXPECT_EQ(f.control->BackColor(), 0x80000012u);
  EXPECT_EQ(f.control->MaxLength(), -1);
}

}  // namespace
}  // namespace scrivora::testing
