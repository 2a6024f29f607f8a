// Input: by-reference event arguments that change what the box does, editing and caret
// keys, undo and redo, the clipboard seam, Locked, MaxLength, protected text, the mouse,
// and drag and drop.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/undo_stack.h"
#include "platform/ui/clipboard.h"
#include "tests/richtext/recording_events.h"

namespace {

using ole::LONG;
using ole::SHORT;
using ole::Variant;
using richtext::RichTextBox;
using richtext::SelProperty;
namespace keys = richtext::keys;

// Feeds keys, typed characters, mouse positions, clipboard content and drags to a RichTextBox and
// checks its text, selection, undo state and event log. press sends a key down and its key up with
// no character between them, which suits caret and command keys; characters go in through
// type_text or key_press. A RecordingEvents sink logs event names, and its handlers can alter
// arguments before the box acts on them. Offsets count UTF-16 units, so a line break takes two.
// The clipboard is shared by the tests, while boxes are made afresh. The last test exercises
// UndoStack directly, without a box.
void press(RichTextBox& box, SHORT key, SHORT shift = 0) {
  box.key_down(key, shift);
  box.key_up(key, shift);
}

TEST(Input, EventArgumentsDecideWhatTheBoxDoes) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  events.on_key_press = [](SHORT& k) {
    if (k == 'x') k = 0;    // swallowed
    if (k == 'a') k = 'A';  // replaced
  };
  // Both x characters are swallowed, a arrives as A and b passes unchanged, which leaves "Ab".
  box.type_text(u"xaxb");
  EXPECT_EQ(box.Text(), u"Ab");
  // A KeyCode changed to 0 is no key; changed to another key, that key is handled.
  events.on_key_down = [](SHORT& code, SHORT&) {
    if (code == keys::Delete) code = 0;
    if (code == keys::Home) code = keys::End;
  };
  // With the caret before "A", a Delete that got through would remove it, so the unchanged text
  // proves the key was dropped.
  box.set_SelStart(0);
  press(box, keys::Delete);
  EXPECT_EQ(box.Text(), u"Ab");
  press(box, keys::Home);
  // The caret was at 0, where a real Home would have left it; 2 shows that End was carried out
  // instead.
  EXPECT_EQ(box.SelStart(), 2);
}

TEST(Input, TypingRaisesKeyEventsThenChangeAndSelChange) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  box.key_down('A', 0);
  box.key_press('a');
  box.key_up('A', 0);
  // The whole log is compared, so an extra, missing or reordered event fails: the edit is reported
  // between KeyPress and KeyUp, with Change ahead of SelChange.
  EXPECT_EQ(events.log,
            (std::vector<std::string>{"KeyDown", "KeyPress", "Change", "SelChange", "KeyUp"}));
}

// The text is "ab", a line break at offsets 2 and 3, then "cd ef" from 4 to the end at 9. Caret
// and delete keys treat the break as one character: Left from 4 lands on 2, and Delete at 2
// removes both units. Up and Down keep the column, so 6, two into the second line, goes to 2. Left
// with a selection moves to its start and no further.
TEST(Input, EditingKeys) {
  struct Row {
    const char* name;
    LONG start, length;                         // selection before
    // The shift value is a bit mask: 1 is Shift and 2 is Ctrl, so 3 holds both.
    std::vector<std::pair<SHORT, SHORT>> keys;  // key down (code, shift)
    std::u16string typed;                       // then typed
    std::u16string text;                        // expected text
    LONG sel_start, sel_length;
  } rows[] = {
      {"left", 6, 0, {{keys::Left, 0}}, u"", u"ab\r\ncd ef", 5, 0},
      {"left over crlf", 4, 0, {{keys::Left, 0}}, u"", u"ab\r\ncd ef", 2, 0},
      {"right over crlf", 2, 0, {{keys::Right, 0}}, u"", u"ab\r\ncd ef", 4, 0},
      {"shift right", 4, 0, {{keys::Right, 1}, {keys::Right, 1}}, u"", u"ab\r\ncd ef", 4, 2},
      {"left collapses", 4, 3, {{keys::Left, 0}}, u"", u"ab\r\ncd ef", 4, 0},
      {"home end", 5, 0, {{keys::End, 0}}, u"", u"ab\r\ncd ef", 9, 0},
      {"home", 8, 0, {{keys::Home, 0}}, u"", u"ab\r\ncd ef", 4, 0},
      {"ctrl end", 0, 0, {{keys::End, 2}}, u"", u"ab\r\ncd ef", 9, 0},
      {"shift ctrl home", 9, 0, {{keys::Home, 3}}, u"", u"ab\r\ncd ef", 0, 9},
      {"ctrl right", 4, 0, {{keys::Right, 2}}, u"", u"ab\r\ncd ef", 7, 0},
      {"ctrl left", 9, 0, {{keys::Left, 2}}, u"", u"ab\r\ncd ef", 7, 0},
      {"up", 6, 0, {{keys::Up, 0}}, u"", u"ab\r\ncd ef", 2, 0},
      {"down", 1, 0, {{keys::Down, 0}}, u"", u"ab\r\ncd ef", 5, 0},
      {"delete", 0, 0, {{keys::Delete, 0}}, u"", u"b\r\ncd ef", 0, 0},
      {"delete crlf whole", 2, 0, {{keys::Delete, 0}}, u"", u"abcd ef", 2, 0},
      {"ctrl delete word", 4, 0, {{keys::Delete, 2}}, u"", u"ab\r\nef", 4, 0},
      {"backspace crlf whole", 4, 0, {}, u"\b", u"abcd ef", 2, 0},
      {"backspace at start", 0, 0, {}, u"\b", u"ab\r\ncd ef", 0, 0},
      {"enter", 1, 0, {}, u"\r", u"a\r\nb\r\ncd ef", 3, 0},
      {"tab replaces selection", 4, 2, {}, u"\t", u"ab\r\n\t ef", 5, 0},
      {"ctrl a", 3, 0, {{keys::A, 2}}, u"", u"ab\r\ncd ef", 0, 9},
      {"control characters insert nothing", 0, 0, {}, u"\x01\x1b", u"ab\r\ncd ef", 0, 0},
  };
  for (const auto& r : rows) {
    RichTextBox box;
    box.set_Text(u"ab\r\ncd ef");
    box.set_SelStart(r.start);
    box.set_SelLength(r.length);
    // Keys run before the typed text, so a row that uses both would type at the place where the
    // keys left the caret.
    for (auto [code, shift] : r.keys) press(box, code, shift);
    box.type_text(r.typed);
    EXPECT_EQ(box.Text(), r.text) << r.name;
    EXPECT_EQ(box.SelStart(), r.sel_start) << r.name;
    EXPECT_EQ(box.SelLength(), r.sel_length) << r.name;
  }
}

// Page keys go a view's height (at least a line) and keep the x; Ctrl and Shift work on
// every caret key. The default measurer gives 10 pt lines of 240 twips.
TEST(Input, CaretKeys) {
  const std::u16string text = u"l0 aa\r\nl1 bb\r\nl2 cc\r\nl3 dd\r\nl4 ee\r\nl5 ff";
  struct Row {
    const char* name;
    int page_height;  // twips; 0: no view
    LONG start, length;
    // Ctrl with Left or Right also stops at a line's end: from 0, two steps right reach 3 and then
    // 5, and the next would cross the break to 7.
    std::vector<std::pair<SHORT, SHORT>> keys;
    LONG sel_start, sel_length;
  } rows[] = {
      {"page down keeps the column", 720, 1, 0, {{keys::PageDown, 0}}, 22, 0},
      {"page up keeps the column", 720, 29, 0, {{keys::PageUp, 0}}, 8, 0},
      {"shift page down extends", 480, 1, 0, {{keys::PageDown, 1}}, 1, 14},
      {"page up past the top goes to the start", 720, 15, 0, {{keys::PageUp, 0}}, 0, 0},
      {"page down past the bottom goes to the end", 720, 22, 0, {{keys::PageDown, 0}}, 40, 0},
      {"page down without a view moves a line", 0, 1, 0, {{keys::PageDown, 0}}, 8, 0},
      {"page down collapses a selection", 720, 1, 2, {{keys::PageDown, 0}}, 24, 0},
      {"ctrl end from the middle", 0, 10, 0, {{keys::End, 2}}, 40, 0},
      {"ctrl home from the end", 0, 40, 0, {{keys::Home, 2}}, 0, 0},
      {"ctrl shift end extends to the end", 0, 10, 0, {{keys::End, 3}}, 10, 30},
      {"ctrl shift right extends by words", 0, 0, 0, {{keys::Right, 3}, {keys::Right, 3}}, 0, 5},
      {"ctrl shift left extends back by a word", 0, 12, 0, {{keys::Left, 3}}, 10, 2},
      {"ctrl left over a line break", 0, 7, 0, {{keys::Left, 2}}, 5, 0},
      {"ctrl right over a line break", 0, 5, 0, {{keys::Right, 2}}, 7, 0},
  };
  for (const auto& r : rows) {
    RichTextBox box;
    box.set_Text(text);
    // The height has to be set before the keys are pressed, since the page keys take their
    // distance from it.
    box.set_page_height(r.page_height);
    box.set_SelStart(r.start);
    box.set_SelLength(r.length);
    for (auto [code, shift] : r.keys) press(box, code, shift);
    EXPECT_EQ(box.SelStart(), r.sel_start) << r.name;
    EXPECT_EQ(box.SelLength(), r.sel_length) << r.name;
  }
}

TEST(Input, ClipboardAndUndo) {
  RichTextBox box;
  box.set_Text(u"one two");
  box.set_SelStart(0);
  box.set_SelLength(3);
  box.set_Sel(SelProperty::Bold, Variant::from_bool(true));
  press(box, keys::C, 2);
  // Setting the start to the end of the text drops the selection, so the paste adds to the text
  // instead of replacing "one".
  box.set_SelStart(7);
  press(box, keys::V, 2);
  EXPECT_EQ(box.Text(), u"one twoone");
  box.set_SelStart(7);
  box.set_SelLength(3);
  EXPECT_EQ(box.Sel(SelProperty::Bold), Variant::from_bool(true));  // pasted as RTF
  box.set_SelStart(3);
  box.set_SelLength(4);
  // Cuts " two", offsets 3 to 6, and leaves the caret at 3, where the typing below goes in.
  press(box, keys::X, 2);
  EXPECT_EQ(box.Text(), u"oneone");
  for (char16_t c : std::u16string(u"abc")) {  // consecutive typing is one undo step
    // Subtracting 32 turns a lowercase letter into its capital, which is the key code. These key
    // events between the characters do not end the typing run, unlike the End key in the tests
    // below.
    box.key_down(static_cast<SHORT>(c - 32), 0);
    box.key_press(static_cast<SHORT>(c));
    box.key_up(static_cast<SHORT>(c - 32), 0);
  }
  EXPECT_EQ(box.Text(), u"oneabcone");
  press(box, keys::Z, 2);
  EXPECT_EQ(box.Text(), u"oneone");
  press(box, keys::Z, 2);
  EXPECT_EQ(box.Text(), u"one twoone");
  press(box, keys::Z, 2);
  EXPECT_EQ(box.Text(), u"one two");
  // Three undos took back the typing, the cut and the paste. Nothing is left, so the text and the
  // bold set by code at the start made no undo steps.
  EXPECT_FALSE(box.can_undo());
}

// Undo and redo as sequences of the user's steps: typing (one undo step per run),
// Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z, Locked on and off.
TEST(Input, UndoRedoSequences) {
  enum class Op { Type, Undo, RedoY, RedoShiftZ, Lock, Unlock };
  struct Step {
    Op op;
    // The default lets steps other than Type be written with the operation alone.
    std::u16string text = {};
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::u16string text;
    // Both flags are checked because text alone cannot tell some outcomes apart. A redo refused by
    // Locked leaves the text empty and can_redo true, so the step is still there after unlocking.
    bool can_undo, can_redo;
  } rows[] = {
      {"redo brings back what undo took",
       {{Op::Type, u"one"}, {Op::Type, u"two"}, {Op::Undo}, {Op::RedoY}},
       u"onetwo",
       true,
       false},
      {"two undos, two redos",
       {{Op::Type, u"one"}, {Op::Type, u"two"}, {Op::Undo}, {Op::Undo}, {Op::RedoY}, {Op::RedoY}},
       u"onetwo",
       true,
       false},
      {"ctrl shift z redoes",
       {{Op::Type, u"one"}, {Op::Undo}, {Op::RedoShiftZ}},
       u"one",
       true,
       false},
      {"undo after redo",
       {{Op::Type, u"one"}, {Op::Type, u"two"}, {Op::Undo}, {Op::RedoY}, {Op::Undo}},
       u"one",
       true,
       true},
      {"a new edit clears what could be redone",
       {{Op::Type, u"one"}, {Op::Type, u"two"}, {Op::Undo}, {Op::Type, u"X"}, {Op::RedoY}},
       u"oneX",
       true,
       false},
      {"redo with nothing undone does nothing",
       {{Op::Type, u"one"}, {Op::RedoY}},
       u"one",
       true,
       false},
      {"locked refuses redo",
       {{Op::Type, u"one"}, {Op::Undo}, {Op::Lock}, {Op::RedoY}},
       u"",
       false,
       true},
      {"unlocked redo works again",
       {{Op::Type, u"one"}, {Op::Undo}, {Op::Lock}, {Op::RedoY}, {Op::Unlock}, {Op::RedoY}},
       u"one",
       true,
       false},
  };
  // For the row where a new edit follows an undo, the text goes "one", "onetwo", "one", "oneX",
  // and the last Ctrl+Y finds nothing to redo.
  for (const auto& r : rows) {
    RichTextBox box;
    for (const Step& step : r.steps) {
      switch (step.op) {
        case Op::Type:
          press(box, keys::End);  // ends the typing run: each Type is one undo step
          box.type_text(step.text);
          break;
        case Op::Undo:
          // Undo and redo go through the key handler here, not through undo() and redo(), so the
          // shortcuts are tested as well.
          press(box, keys::Z, 2);
          break;
        case Op::RedoY:
          press(box, keys::Y, 2);
          break;
        case Op::RedoShiftZ:
          press(box, keys::Z, 3);
          break;
        case Op::Lock:
          box.set_Locked(ole::VARIANT_TRUE);
          break;
        case Op::Unlock:
          box.set_Locked(ole::VARIANT_FALSE);
          break;
      }
    }
    EXPECT_EQ(box.Text(), r.text) << r.name;
    EXPECT_EQ(box.can_undo(), r.can_undo) << r.name;
    EXPECT_EQ(box.can_redo(), r.can_redo) << r.name;
  }
}

// Redo puts back the selection the edit left and raises Change; the whole history that
// undo keeps can be redone.
TEST(Input, RedoRestoresSelectionAndTheWholeHistory) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  box.set_Text(u"abc");
  box.set_SelStart(1);
  box.set_SelLength(1);
  box.type_text(u"XY");
  // Replacing "b" and typing "XY" form one step, so a single undo brings back both the letter and
  // its selection.
  box.undo();
  EXPECT_EQ(box.SelText(), u"b");
  // Clears the events of the typing and the undo, so that the count below belongs to redo.
  events.clear();
  box.redo();
  EXPECT_EQ(box.Text(), u"aXYc");
  EXPECT_EQ(box.SelStart(), 3);
  EXPECT_EQ(events.count("Change"), 1);

  RichTextBox many;
  // Goes 20 edits past what the stack keeps. Undo then stops with the first 20 characters still in
  // place, and redo has to bring back the other Depth edits.
  const int edits = static_cast<int>(richtext::UndoStack::Depth) + 20;
  for (int i = 0; i < edits; ++i) {
    // End closes the typing run; without it the characters would merge into one step and the depth
    // limit would not be reached.
    press(many, keys::End);
    many.type_text(u"x");
  }
  while (many.can_undo()) many.undo();
  EXPECT_EQ(many.Text().size(), 20u);
  while (many.can_redo()) many.redo();
  EXPECT_EQ(many.Text().size(), static_cast<std::size_t>(edits));
}

// What another program put on the clipboard is pasted: RTF before plain text; a copy
// offers both, the text with the box's line breaks.
TEST(Input, ClipboardSeamCarriesRtfAndText) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  // The plain text differs from the RTF on purpose, so the result shows which of the two was
  // pasted.
  ui::clipboard().set_content({u"plain", "{\\rtf1\\ansi {\\b Bold} and {\\i italic}}", {}});
  press(box, keys::V, 2);
  EXPECT_EQ(box.Text(), u"Bold and italic");
  box.set_SelStart(0);
  box.set_SelLength(4);
  EXPECT_EQ(box.Sel(SelProperty::Bold), Variant::from_bool(true));
  EXPECT_EQ(events.count("Change"), 1);

  // With no RTF on offer the plain text is used, and its bare line feed has to become the box's
  // two-unit break.
  ui::clipboard().set_content({u"one\ntwo", std::nullopt, {}});
  box.set_SelStart(15);
  box.paste();
  EXPECT_EQ(box.Text(), u"Bold and italicone\r\ntwo");

  box.set_SelStart(0);
  box.set_SelLength(static_cast<LONG>(box.Text().size()));
  box.copy();
  const ui::ClipboardContent out = ui::clipboard().content();
  // Stops the test if either format is missing, because both are dereferenced below.
  ASSERT_TRUE(out.text && out.rtf);
  EXPECT_EQ(*out.text, u"Bold and italicone\r\ntwo");
  RichTextBox reader;
  reader.load_bytes(*out.rtf, richtext::FileRtf);
  EXPECT_EQ(reader.Text(), box.Text());
  // "italic" starts at 9, after "Bold and ". Finding it still italic in a second box shows that
  // the copied RTF carries the formatting.
  reader.set_SelStart(9);
  reader.set_SelLength(6);
  EXPECT_EQ(reader.Sel(SelProperty::Italic), Variant::from_bool(true));

  // Locked refuses the paste without touching the document.
  box.set_Locked(ole::VARIANT_TRUE);
  box.set_SelStart(0);
  box.paste();
  EXPECT_EQ(box.Text(), u"Bold and italicone\r\ntwo");
  // The clipboard outlives this box, so it is emptied to keep the content from reaching later
  // tests.
  ui::clipboard().set_content({});
}

// Without the re-encoding, RTF bytes above 0x7F (a code page's characters) reached the
// data object as Latin-1 units and read back as other characters.
TEST(DataObject, RtfOfTheClipboardKeepsItsCodePage) {
  ui::ClipboardContent c;
  c.rtf = "{\\rtf1\\ansi\\ansicpg1251 \xc4\xe0}";  // Cyrillic in code page 1251
  auto data = richtext::DataObject::make(c);
  RichTextBox box;
  // The RTF is read back by two routes, as a string through TextRTF and as bytes through
  // load_bytes, and both must give the same two Cyrillic letters.
  box.set_TextRTF(*data->rtf());
  EXPECT_EQ(box.Text(), u"\u0414\u0430");
  RichTextBox back;
  back.load_bytes(*data->content().rtf, richtext::FileRtf);
  EXPECT_EQ(back.Text(), u"\u0414\u0430");
}

TEST(Input, LockedMaxLengthAndProtectedTextRefuseUserEdits) {
  RichTextBox box;
  box.set_Text(u"abcdef");
  box.set_Locked(ole::VARIANT_TRUE);
  box.set_SelStart(6);
  box.type_text(u"x");
  press(box, keys::Delete);
  box.type_text(u"\b");
  EXPECT_EQ(box.Text(), u"abcdef");
  // Locked holds back the user's input but not an assignment to the text by the program.
  box.set_Text(u"code may still write");
  EXPECT_EQ(box.Text(), u"code may still write");

  box.set_Locked(ole::VARIANT_FALSE);
  box.set_Text(u"abc");
  box.set_MaxLength(5);
  box.set_SelStart(3);
  // Typing is cut off at the limit, not refused whole: three characters are present, so "d" and
  // "e" fit and the rest is dropped.
  box.type_text(u"defgh");
  EXPECT_EQ(box.Text(), u"abcde");
  box.set_SelStart(0);
  box.set_SelLength(2);
  box.copy();
  box.set_SelStart(0);
  box.set_SelLength(1);
  box.paste();  // replaces one character with two: the second is over the limit
  EXPECT_EQ(box.Text(), u"abcde");
  // Replacing one character with two gives 5 - 1 + 2 = 6, so at this limit the whole paste fits.
  box.set_MaxLength(6);
  box.set_SelStart(0);
  box.set_SelLength(1);
  box.paste();
  EXPECT_EQ(box.Text(), u"abbcde");
  // Zero means no limit; the text below grows past the earlier six characters by typing.
  box.set_MaxLength(0);

  box.set_Text(u"keep SAFE here");
  box.set_SelStart(5);
  box.set_SelLength(4);
  box.set_Sel(SelProperty::Protected, Variant::from_bool(true));
  // The start is still 5, so this selects "SA". The three attempts that follow are typing over
  // protected text, typing inside it at 7, and a backspace at 9 that would take its last letter.
  box.set_SelLength(2);
  box.type_text(u"x");
  box.set_SelStart(7);
  box.type_text(u"x");
  box.set_SelStart(9);
  box.type_text(u"\b");
  EXPECT_EQ(box.Text(), u"keep SAFE here");
  box.set_SelStart(10);
  box.type_text(u"x");  // next to, not inside, protected text
  EXPECT_EQ(box.Text(), u"keep SAFE xhere");
}

TEST(Input, MouseSelectsAndDoubleClickSelectsAWord) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  box.set_Text(u"hello world\r\nsecond line");
  const auto& lines = box.layout().lines();
  ASSERT_EQ(lines.size(), 2u);
  // Takes the second line's position from the layout and goes a little below its top, so the test
  // does not depend on the line height.
  float y2 = static_cast<float>(lines[1].y + 10);
  // Drops what set_Text logged, so that MouseDown can be the first entry.
  events.clear();
  box.mouse_down(1, 0, 0, y2);
  EXPECT_EQ(box.SelStart(), 13);
  // An x far past the right edge means the end of the line: the drag runs from 13 to 24 and
  // selects 11 characters.
  box.mouse_move(1, 0, 100000, y2);
  box.mouse_up(1, 0, 100000, y2);
  EXPECT_EQ(box.SelStart(), 13);
  EXPECT_EQ(box.SelLength(), 11);
  EXPECT_EQ(events.count("Click"), 1);
  // The far right of the top line is offset 11, just before the break.
  box.mouse_down(1, 0, 1e30f, -1e30f);  // wild coordinates from a view are clamped
  EXPECT_EQ(box.SelStart(), 11);
  // An x that is not a number counts as the left edge, here offset 13. Two units are selected,
  // which is the line break alone.
  box.mouse_move(1, 0, std::nanf(""), 1e30f);  // the start of the last line
  EXPECT_EQ(box.SelStart(), 11);
  EXPECT_EQ(box.SelLength(), 2);
  box.mouse_up(1, 0, 0, 0);
  EXPECT_EQ(events.log.front(), "MouseDown");
  // Offset 8 lies inside "world", so the double click has to extend the selection both ways to
  // cover the word.
  box.double_click(static_cast<float>(
                       box.layout().x_of(box.document(), box.base_font(), richtext::Measurer(), 8)),
                   5);
  EXPECT_EQ(box.SelText(), u"world");
  EXPECT_EQ(events.count("DblClick"), 1);
}

TEST(Input, DropObeysTheEffectTheSinkLeaves) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  box.set_Text(u"ab");
  auto data = richtext::DataObject::make();
  data->set_text(u"XY");
  EXPECT_EQ(box.drag_enter(data.get(), richtext::DropEffectCopy, 1, 0, 0, 0),
            richtext::DropEffectCopy);
  // The sink has the last word on the effect: None leaves the text alone even though the source
  // offered a copy.
  events.on_drop = [](LONG& e) { e = richtext::DropEffectNone; };
  box.drop(data.get(), richtext::DropEffectCopy, 1, 0, 100000, 10);
  EXPECT_EQ(box.Text(), u"ab");
  events.on_drop = nullptr;
  // The same data object is dropped again, since the refused drop did not use it up. The large x
  // puts the text at the end of the line.
  box.drop(data.get(), richtext::DropEffectCopy, 1, 0, 100000, 10);
  EXPECT_EQ(box.Text(), u"abXY");
  // Files drop as their names.
  auto files = richtext::DataObject::make();
  files->set_files({u"/tmp/a.txt", u"/tmp/b.txt"});
  box.set_SelStart(0);
  // The place comes from the x of 0, the start of the text; the two names are joined by a line
  // break, with none after the last.
  box.drop(files.get(), richtext::DropEffectCopy, 1, 0, 0, 10);
  EXPECT_EQ(box.Text(), u"/tmp/a.txt\r\n/tmp/b.txtabXY");
}

TEST(Input, DraggingOutMovesOrCopiesAsTheTargetSays) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  box.set_Text(u"drag me");
  box.set_SelStart(5);
  box.set_SelLength(2);
  // A sink that allows no effect cancels the drag, and start_drag returns nothing.
  events.on_start_drag = [](LONG& allowed) { allowed = 0; };
  EXPECT_FALSE(box.start_drag());
  events.on_start_drag = nullptr;
  auto data = box.start_drag();
  ASSERT_TRUE(data);
  EXPECT_EQ(*data->text(), u"me");
  // Reporting a move removes the dragged text from the source box.
  box.complete_drag(richtext::DropEffectMove);
  EXPECT_EQ(box.Text(), u"drag ");
  // The cancelled attempt counts too, because the event is raised before the sink can refuse.
  EXPECT_EQ(events.count("OLEStartDrag"), 2);
  EXPECT_EQ(events.count("OLECompleteDrag"), 1);
}

// A press inside the selection keeps it for a drag; released without one, it places the
// caret. The effects the sink leaves allowed reach the view that runs the drag.
TEST(Input, PressInsideTheSelectionWaitsForADrag) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  box.set_Text(u"drag me");
  // Offset 6 is between "m" and "e", so a press here falls inside the selection from 5 to 7.
  const float x6 = static_cast<float>(
      box.layout().x_of(box.document(), box.base_font(), richtext::Measurer(), 6));
  box.set_SelStart(5);
  box.set_SelLength(2);
  box.mouse_down(1, 0, x6, 5);
  // Moving far to the left would normally extend a selection; while a drag is pending it must
  // leave "me" selected.
  box.mouse_move(1, 0, 0, 5);
  EXPECT_EQ(box.SelText(), u"me");
  EXPECT_TRUE(box.drag_pending());
  box.mouse_up(1, 0, x6, 5);
  EXPECT_FALSE(box.drag_pending());
  EXPECT_EQ(box.SelStart(), 6);
  EXPECT_EQ(box.SelLength(), 0);

  box.set_SelStart(5);
  box.set_SelLength(2);
  box.mouse_down(1, 0, x6, 5);
  events.on_start_drag = [](LONG& allowed) { allowed = richtext::DropEffectCopy; };
  // Starts at a value that is no effect set by the sink, so the check shows that start_drag filled
  // it in.
  LONG allowed = -1;
  EXPECT_TRUE(box.start_drag(&allowed));
  EXPECT_EQ(allowed, richtext::DropEffectCopy);
  // Starting the drag ends the pending state, while the selection stays for the text to be
  // carried.
  EXPECT_FALSE(box.drag_pending());
  EXPECT_EQ(box.SelText(), u"me");
}

TEST(Input, DraggingWithinTheBoxMovesTheText) {
  RichTextBox box;
  box.set_Text(u"one two");
  box.set_SelStart(4);
  box.set_SelLength(3);
  auto data = box.start_drag();
  ASSERT_TRUE(data);
  // An x of 0 aims the text before "one". The effect that drop returns is handed to complete_drag,
  // as a view running the drag would do, and the source text must be removed once, not twice.
  LONG effect = box.drop(data.get(), richtext::DropEffectMove, 1, 0, 0, 10);
  box.complete_drag(effect);
  EXPECT_EQ(box.Text(), u"twoone ");
  box.undo();  // the move is one step
  EXPECT_EQ(box.Text(), u"one two");
  EXPECT_FALSE(box.can_undo());
}

// Without the check first, a move aimed into protected text took the source out and then
// refused to insert it: the dragged text was gone.
TEST(Input, MoveOntoProtectedTextKeepsTheSource) {
  RichTextBox box;
  box.set_Text(u"SAFE text");
  box.set_SelStart(0);
  box.set_SelLength(4);
  box.set_Sel(SelProperty::Protected, Variant::from_bool(true));
  box.set_SelStart(5);
  box.set_SelLength(4);
  auto data = box.start_drag();
  ASSERT_TRUE(data);
  // Offset 2 is in the middle of the protected "SAFE", so nothing may be inserted there.
  const float x2 = static_cast<float>(
      box.layout().x_of(box.document(), box.base_font(), richtext::Measurer(), 2));
  LONG effect = box.drop(data.get(), richtext::DropEffectMove, 1, 0, x2, 10);
  // Passing on None tells the source that nothing was moved, so "text" must stay where it is.
  box.complete_drag(effect);
  EXPECT_EQ(effect, richtext::DropEffectNone);
  EXPECT_EQ(box.Text(), u"SAFE text");
}

TEST(DataObject, AutomationMembers) {
  auto data = richtext::DataObject::make();
  ole::IDispatch* disp = data.get();
  auto id_of = [&](const char16_t* name) {
    ole::DISPID id = 0;
    // The interface takes a non-const string pointer, hence the cast.
    auto* n = const_cast<ole::LPOLESTR>(name);
    EXPECT_EQ(disp->GetIDsOfNames(ole::GUID_NULL, &n, 1, 0, &id), ole::S_OK);
    return id;
  };
  auto call = [&](const char16_t* name, std::vector<Variant> args, Variant* out) {
    std::vector<ole::VARIANT> raw;
    // DISPPARAMS holds its arguments last to first, so they are added in reverse. For SetData the
    // format comes first in the array and the text second.
    for (auto it = args.rbegin(); it != args.rend(); ++it) raw.push_back(it->raw());
    ole::DISPPARAMS p{raw.data(), nullptr, static_cast<ole::UINT>(raw.size()), 0};
    return disp->Invoke(id_of(name), ole::GUID_NULL, 0, ole::DISPATCH_METHOD, &p,
                        out ? out->put() : nullptr, nullptr, nullptr);
  };
  Variant out;
  EXPECT_EQ(call(u"SetData", {Variant::from_string(u"hi"), Variant::from_i2(1)}, nullptr),
            ole::S_OK);
  // The lower-case name must find the same member, because names are looked up without regard to
  // case.
  EXPECT_EQ(call(u"getformat", {Variant::from_i2(1)}, &out), ole::S_OK);
  EXPECT_EQ(out, Variant::from_bool(true));
  EXPECT_EQ(call(u"GetData", {Variant::from_i2(1)}, &out), ole::S_OK);
  EXPECT_EQ(out, Variant::from_string(u"hi"));
  EXPECT_EQ(call(u"Clear", {}, nullptr), ole::S_OK);
  EXPECT_EQ(call(u"GetFormat", {Variant::from_i2(1)}, &out), ole::S_OK);
  EXPECT_EQ(out, Variant::from_bool(false));
  // After Clear, asking for the data is an error, while GetFormat answers False.
  EXPECT_NE(call(u"GetData", {Variant::from_i2(1)}, &out), ole::S_OK);
}

}  // namespace

namespace {

TEST(Undo, HistoryIsBoundedByDepthAndMemory) {
  // Each step stores a complete document, and its caret value serves as a label that tells which
  // step comes back from pop.
  auto whole = [](const richtext::Document& doc, std::int32_t caret) {
    return richtext::UndoStep::of(doc, caret, caret, richtext::UndoRecord::WholeDocuments);
  };
  richtext::UndoStack stack;
  for (int i = 0; i < 150; ++i) stack.push(whole(richtext::Document{}, i));
  // Of 150 steps the stack keeps Depth, and popping 149 shows that the newest survive.
  EXPECT_EQ(stack.size(), richtext::UndoStack::Depth);
  EXPECT_EQ(stack.pop()->caret, 149);
  richtext::Document big;
  big.append(std::u16string(20u << 20, u'x'), richtext::CharFormat{});  // 40 MB of text
  stack.push(whole(big, 0));
  // The two big steps together are over the memory bound, so the first goes, along with the small
  // steps left from the loop. The newest step is kept.
  stack.push(whole(big, 1));
  EXPECT_EQ(stack.size(), 1u);  // the older big step made room
  EXPECT_EQ(stack.pop()->caret, 1);
}

}  // namespace
