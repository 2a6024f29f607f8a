// Selection formatting: Null over mixed values, the format for text typed next,
// refused values (error 380), SelText and SelRTF, and when Change and SelChange fire.
#include <gtest/gtest.h>

#include "platform/ole/com_error.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/richtext/recording_events.h"

namespace {

using ole::LONG;
using ole::SHORT;
using ole::Variant;
using richtext::RichTextBox;
using richtext::SelProperty;

// Drives a RichTextBox through its properties, passing most formatting values as Variants, and
// checks what reads back, which errors are raised and which events are logged. Each test builds
// its own box, so nothing carries over between them. This helper sets the start and then the
// length, and each of the two can fire its own SelChange, so tests that count events clear the log
// after selecting.
void select(RichTextBox& box, LONG start, LONG len) {
  box.set_SelStart(start);
  box.set_SelLength(len);
}

TEST(Selection, MixedValuesReadAsNull) {
  RichTextBox box;
  // 15 units: the a's are 0 to 3, the space 4, the b's 5 to 8, the break 9 and 10, the c's 11 to
  // 14. The ranges selected below rest on these offsets.
  box.set_Text(u"aaaa bbbb\r\ncccc");
  select(box, 0, 4);
  box.set_Sel(SelProperty::Bold, Variant::from_bool(true));
  box.set_Sel(SelProperty::FontName, Variant::from_string(u"Courier New"));
  box.set_Sel(SelProperty::FontSize, Variant::from_r4(14));
  box.set_Sel(SelProperty::Color, Variant::from_i4(0xFF));
  box.set_Sel(SelProperty::CharOffset, Variant::from_i4(40));
  // Only the a's are selected, but alignment belongs to the paragraph, so the b's take it too.
  box.set_Sel(SelProperty::Alignment, Variant::from_i2(1));
  struct Row {
    SelProperty which;
    Variant inside;  // over the formatted part only
  } rows[] = {
      {SelProperty::Bold, Variant::from_bool(true)},
      {SelProperty::FontName, Variant::from_string(u"Courier New")},
      {SelProperty::FontSize, Variant::from_r4(14)},
      {SelProperty::Color, Variant::from_i4(0xFF)},
      {SelProperty::CharOffset, Variant::from_i4(40)},
      {SelProperty::Alignment, Variant::from_i2(1)},
  };
  for (const auto& r : rows) {
    select(box, 1, 2);
    EXPECT_EQ(box.Sel(r.which), r.inside) << static_cast<int>(r.which);
    // Across the formatted and the plain part: character properties mix, the first
    // paragraph's alignment does not.
    select(box, 2, 4);
    // Units 2 to 5 are two formatted and two plain ones, all in the first paragraph, so alignment
    // alone has a single value there.
    bool paragraph = r.which == SelProperty::Alignment;
    EXPECT_EQ(box.Sel(r.which).is_null(), !paragraph) << static_cast<int>(r.which);
    // Across both paragraphs everything mixes.
    select(box, 0, 15);
    EXPECT_TRUE(box.Sel(r.which).is_null()) << static_cast<int>(r.which);
  }
  select(box, 0, 15);
  // The same range that gave Null for the other properties gives a plain False here, so Null comes
  // from differing values and not from spanning two paragraphs.
  EXPECT_EQ(box.Sel(SelProperty::Italic), Variant::from_bool(false));  // the same everywhere
}

TEST(Selection, WithNothingSelectedFormatsTextTypedNext) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  box.set_Text(u"ab");
  box.set_SelStart(2);
  // Setting the text has already logged a Change, which would spoil the count below.
  events.clear();
  box.set_Sel(SelProperty::Bold, Variant::from_bool(true));
  EXPECT_EQ(events.count("Change"), 0);  // no text changed yet
  EXPECT_EQ(box.Sel(SelProperty::Bold), Variant::from_bool(true));
  box.type_text(u"cd");
  // The typed text is units 2 and 3 and takes the pending bold; the two units before it must stay
  // as they were.
  select(box, 2, 2);
  EXPECT_EQ(box.Sel(SelProperty::Bold), Variant::from_bool(true));
  select(box, 0, 2);
  EXPECT_EQ(box.Sel(SelProperty::Bold), Variant::from_bool(false));
  // Moving the caret forgets the pending format.
  box.set_SelStart(1);
  box.set_Sel(SelProperty::Italic, Variant::from_bool(true));
  // Setting the start to 1 again would not move the caret, so it goes to 2 and back. Reading at
  // the place where italic was set shows that the move dropped it.
  box.set_SelStart(2);
  box.set_SelStart(1);
  EXPECT_EQ(box.Sel(SelProperty::Italic), Variant::from_bool(false));
}

TEST(Selection, RefusedValuesRaiseError380AndChangeNothing) {
  RichTextBox box;
  box.set_Text(u"text");
  select(box, 0, 4);
  // Alignments 3 and -1 lie just outside the accepted values. Null is what a mixed selection reads
  // as, yet it is refused when written back.
  struct Row {
    const char* name;
    SelProperty which;
    Variant value;
  } rows[] = {
      {"alignment 3", SelProperty::Alignment, Variant::from_i2(3)},
      {"alignment -1", SelProperty::Alignment, Variant::from_i2(-1)},
      {"bold from text", SelProperty::Bold, Variant::from_string(u"perhaps")},
      {"bold null", SelProperty::Bold, Variant::null()},
      {"size zero", SelProperty::FontSize, Variant::from_r4(0)},
      {"size empty", SelProperty::FontSize, Variant()},
      {"empty font name", SelProperty::FontName, Variant::from_string(u"")},
      {"colour negative", SelProperty::Color, Variant::from_i4(-5)},
      {"tab count 33", SelProperty::TabCount, Variant::from_i2(33)},
      {"indent huge", SelProperty::Indent, Variant::from_i4(1'000'000)},
  };
  // One snapshot serves the whole table: the rows share the box, so a refused write that still
  // changed the RTF would show in the comparison after the loop.
  auto before = box.TextRTF();
  for (const auto& r : rows) {
    // A try block is used in place of EXPECT_THROW because the error's number must be checked too.
    // ADD_FAILURE does not stop the test, so the remaining rows still run.
    try {
      box.set_Sel(r.which, r.value);
      ADD_FAILURE() << r.name << " was accepted";
    } catch (const ole::ComError& e) {
      EXPECT_EQ(e.number(), 380) << r.name;
    }
  }
  EXPECT_EQ(box.TextRTF(), before);
  // Numeric text converts by the automation rules.
  box.set_Sel(SelProperty::Alignment, Variant::from_string(u"2"));
  EXPECT_EQ(box.Sel(SelProperty::Alignment), Variant::from_i2(2));
}

TEST(Settings, RefusedValuesAndDefaults) {
  RichTextBox box;
  EXPECT_EQ(box.BackColor(), 0x80000005u);
  EXPECT_EQ(box.BorderStyle(), 1);
  EXPECT_EQ(box.HideSelection(), ole::VARIANT_TRUE);
  EXPECT_EQ(box.MaxLength(), 0);
  EXPECT_EQ(box.MousePointer(), 0);
  // The handle's value cannot be known beforehand, only that it is not zero.
  EXPECT_NE(box.hWnd(), 0u);
  // The setters differ in name and argument type, so each call is wrapped in a function that one
  // loop can run. They hold the box by reference and must not outlive it. MousePointer 16 and 100
  // are refused while 99 is accepted below, so its valid values are not one unbroken range.
  struct Row {
    const char* name;
    std::function<void()> write;
  } rows[] = {
      {"BorderStyle 2", [&] { box.set_BorderStyle(2); }},
      {"BorderStyle -1", [&] { box.set_BorderStyle(-1); }},
      {"MaxLength -1", [&] { box.set_MaxLength(-1); }},
      {"MousePointer 16", [&] { box.set_MousePointer(16); }},
      {"MousePointer 100", [&] { box.set_MousePointer(100); }},
      {"BulletIndent -1", [&] { box.set_BulletIndent(-1); }},
      {"RightMargin -1", [&] { box.set_RightMargin(-1); }},
      {"SelLength -1", [&] { box.set_SelLength(-1); }},
      {"Font Nothing", [&] { box.putref_Font(nullptr); }},
  };
  for (const auto& r : rows) {
    try {
      r.write();
      ADD_FAILURE() << r.name << " was accepted";
    } catch (const ole::ComError& e) {
      EXPECT_EQ(e.number(), 380) << r.name;
    }
  }
  // Neither refused BorderStyle has replaced the default of 1.
  EXPECT_EQ(box.BorderStyle(), 1);
  // Accepted values must take effect, or a setter that refused everything would pass the table
  // above.
  box.set_MousePointer(99);
  box.set_BorderStyle(0);
  EXPECT_EQ(box.MousePointer(), 99);
  EXPECT_EQ(box.BorderStyle(), 0);
}

TEST(Selection, TabsByIndex) {
  RichTextBox box;
  box.set_Text(u"a\tb");
  // Raising the count creates the stops themselves: the second already reads 1440 before any
  // position has been set.
  box.set_Sel(SelProperty::TabCount, Variant::from_i2(2));
  SHORT i0 = 0, i1 = 1, i2 = 2;
  EXPECT_EQ(box.SelTabs(i1), Variant::from_i4(1440));
  box.set_SelTabs(i0, Variant::from_i4(500));
  EXPECT_EQ(box.SelTabs(i0), Variant::from_i4(500));
  // Indexes count from 0, so with two stops 2 is the first one past the end, for reading and for
  // writing alike.
  EXPECT_THROW(box.SelTabs(i2), ole::ComError);
  EXPECT_THROW(box.set_SelTabs(i2, Variant::from_i4(1)), ole::ComError);
}

TEST(Events, ChangeOnlyWhenTheDocumentChangesSelChangeWhenTheSelectionMoves) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  box.set_Text(u"hello");
  EXPECT_EQ(events.count("Change"), 1);
  events.clear();
  box.set_Text(u"hello");  // the same text again
  box.set_SelText(u"");    // nothing selected, nothing inserted
  EXPECT_EQ(events.count("Change"), 0);
  box.set_SelStart(2);
  box.set_SelStart(2);
  // The log covers the four calls since it was cleared. Only the first move to 2 may add an entry;
  // the repeated move, the same text and the empty insertion add none.
  EXPECT_EQ(events.log, (std::vector<std::string>{"SelChange"}));
  events.clear();
  box.set_SelLength(2);
  box.set_SelText(u"XY");
  EXPECT_EQ(box.Text(), u"heXYo");
  // The first SelChange comes from setting the length. Replacing "ll" with "XY" then gives Change
  // before the SelChange for the caret, so a Change handler runs first.
  EXPECT_EQ(events.log, (std::vector<std::string>{"SelChange", "Change", "SelChange"}));
  select(box, 0, 5);
  // Drops the events that selecting has just fired, leaving only those of the two writes below.
  events.clear();
  box.set_Sel(SelProperty::Bold, Variant::from_bool(false));  // already not bold
  EXPECT_EQ(events.count("Change"), 0);
  box.set_Sel(SelProperty::Bold, Variant::from_bool(true));
  EXPECT_EQ(events.count("Change"), 1);
}

TEST(Selection, SelRtfReplacesTheSelectionWithFormattedText) {
  RichTextBox box;
  box.set_Text(u"one two three");
  select(box, 4, 3);
  // Replaces "two", units 4 to 6. The inserted text brings no paragraph break with it, so " three"
  // stays on the same line.
  box.set_SelRTF(u"{\\rtf1 {\\b bold} plain}");
  EXPECT_EQ(box.Text(), u"one bold plain three");
  select(box, 4, 4);
  EXPECT_EQ(box.Sel(SelProperty::Bold), Variant::from_bool(true));
  // "bold" takes units 4 to 7 and the space unit 8, so "plain" starts at 9.
  select(box, 9, 5);
  EXPECT_EQ(box.Sel(SelProperty::Bold), Variant::from_bool(false));
  // RTF held as UTF-16 may carry characters above U+007F as they are.
  RichTextBox cyr;
  cyr.set_TextRTF(u"{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Шрифт Б;}}\\f1 жук}");
  EXPECT_EQ(cyr.Text(), u"жук");
  cyr.set_SelLength(3);
  EXPECT_EQ(cyr.Sel(SelProperty::FontName), Variant::from_string(u"Шрифт Б"));
  // Text that is not RTF goes in as it is.
  select(box, 0, 3);
  // The lone LF becomes CR LF, so three units go in as four, which is why four are compared.
  box.set_SelRTF(u"1\n2");
  EXPECT_EQ(box.Text().substr(0, 4), u"1\r\n2");
}

}  // namespace
