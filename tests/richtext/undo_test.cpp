// Undo steps that hold only the range their edits touched take the document back exactly
// as steps holding the whole document do: two boxes, one of each, go through the same
// random user and code operations and must agree after every one of them.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/richtext/rich_text_box.h"

namespace {

using richtext::RichTextBox;
using richtext::SelProperty;
namespace keys = richtext::keys;

std::u16string random_text(std::mt19937& rng, std::size_t max_len) {
  static const std::u16string alphabet = u"abc XY\t{}é中\r\n";
  std::u16string s;
  for (std::size_t n = rng() % (max_len + 1); n; --n) s += alphabet[rng() % alphabet.size()];
  return richtext::normalise_breaks(s);
}

TEST(UndoRanges, TakeTheDocumentBackAsWholeSnapshotsDo) {
  std::mt19937 rng(24);
  for (int round = 0; round < 40; ++round) {
    RichTextBox ranges, whole;
    whole.set_undo_record(richtext::UndoRecord::WholeDocuments);
    std::u16string start;
    for (int p = rng() % 8; p >= 0; --p) start += random_text(rng, 40) + u"\r\n";
    const std::u16string rtf = [&] {
      RichTextBox b;
      b.set_Text(start);
      b.set_SelStart(static_cast<ole::LONG>(rng() % (start.size() + 1)));
      b.set_SelLength(static_cast<ole::LONG>(rng() % 20));
      b.set_Sel(SelProperty::Bold, ole::Variant::from_bool(true));
      return b.TextRTF();
    }();
    for (RichTextBox* b : {&ranges, &whole}) b->set_TextRTF(rtf);
    for (int step = 0; step < 150; ++step) {
      const auto size = static_cast<ole::LONG>(ranges.Text().size());
      const auto pos = static_cast<ole::LONG>(rng() % (size + 1));
      const auto len = static_cast<ole::LONG>(rng() % 4 == 0 ? rng() % 60 : rng() % 3);
      const unsigned op = rng() % 14;
      const std::u16string text = random_text(rng, 6);
      const bool flag = rng() % 2;
      const auto pick = static_cast<ole::LONG>(rng() % (size + 1));
      // The same operation on both boxes.
      auto act = [&](RichTextBox& b) {
        switch (op) {
          case 0:
            b.set_SelStart(pos);
            b.set_SelLength(len);
            break;
          case 1:
          case 2:
            b.type_text(text);  // a typing run, or a new step after a caret move
            break;
          case 3:
            b.key_press(static_cast<ole::SHORT>(flag ? keys::Back : keys::Return));
            break;
          case 4:
            b.key_down(keys::Delete, flag ? richtext::CtrlMask : 0);
            break;
          case 5:
          case 6:
            b.key_down(keys::Z, richtext::CtrlMask);
            break;
          case 7:
            b.key_down(keys::Y, richtext::CtrlMask);
            break;
          case 8:  // host code between the user's edits
            b.set_SelText(text);
            break;
          case 9:
            b.set_Sel(flag ? SelProperty::Bold : SelProperty::Alignment,
                      flag ? ole::Variant::from_bool(pos % 2) : ole::Variant::from_i2(pos % 3));
            break;
          case 10: {  // the selection pasted elsewhere as RTF, as the user does
            const std::u16string piece = b.SelRTF();
            b.key_down(keys::C, richtext::CtrlMask);
            b.set_SelStart(pick);
            if (flag)
              b.key_down(keys::V, richtext::CtrlMask);
            else
              b.set_SelRTF(piece);
            break;
          }
          case 11:
            b.key_down(keys::X, richtext::CtrlMask);
            break;
          case 12:
            if (flag) {  // the whole document written back with a change, inside a step
              RichTextBox other;
              other.set_TextRTF(b.TextRTF());
              other.set_SelStart(pick);
              other.set_SelText(text);
              b.set_TextRTF(other.TextRTF());
            } else {
              b.set_Sel(SelProperty::Indent, ole::Variant::from_i4(pos % 500));
            }
            break;
          default:
            b.key_down(flag ? keys::Right : keys::Down, 0);
        }
      };
      act(ranges);
      act(whole);
      ASSERT_TRUE(ranges.document() == whole.document()) << round << "/" << step << " op " << op;
      ASSERT_EQ(ranges.SelStart(), whole.SelStart()) << round << "/" << step;
      ASSERT_EQ(ranges.SelLength(), whole.SelLength()) << round << "/" << step;
      ASSERT_EQ(ranges.can_undo(), whole.can_undo()) << round << "/" << step;
      ASSERT_EQ(ranges.can_redo(), whole.can_redo()) << round << "/" << step;
    }
    // All the way back.
    while (whole.can_undo()) {
      ranges.undo();
      whole.undo();
      ASSERT_TRUE(ranges.document() == whole.document()) << round;
    }
    EXPECT_FALSE(ranges.can_undo());
  }
}

}  // namespace
