// The box's line layout kept up to date edit by edit: after any sequence of typing,
// deleting across paragraphs, pasting, undo and redo, RTF written back, character and paragraph
// formatting and changes of width, margin and bullet indent, its lines are exactly those of a full
// layout of the document as it stands. The paragraph starts the layout is built on are
// kept by the document over its edits; they are checked against a fresh scan.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/richtext/line_layout.h"
#include "platform/richtext/rich_text_box.h"

namespace {

using richtext::Line;
using richtext::RichTextBox;
using richtext::SelProperty;
namespace keys = richtext::keys;

std::u16string random_text(std::mt19937& rng, std::size_t max_len) {
  static const std::u16string alphabet = u"abcde fgh XYZ  \tñ中\r\n";
  std::u16string s;
  for (std::size_t n = rng() % (max_len + 1); n; --n) s += alphabet[rng() % alphabet.size()];
  return richtext::normalise_breaks(s);
}

std::string show(const Line& l) {
  return std::to_string(l.start) + "-" + std::to_string(l.end) + " y=" + std::to_string(l.y) +
         " h=" + std::to_string(l.height) + " x=" + std::to_string(l.x);
}

// The box's lines against a fresh full layout; "" when they agree.
std::string layout_difference(RichTextBox& box, int wrap_width) {
  const auto& kept = box.layout().lines();
  richtext::LineLayout full;
  const int width = box.RightMargin() > 0 ? static_cast<int>(box.RightMargin()) : wrap_width;
  full.lay_out(box.document(), box.base_font(), richtext::Measurer{}, width,
               static_cast<int>(box.BulletIndent()));
  const auto& want = full.lines();
  if (kept.size() != want.size())
    return "line count " + std::to_string(kept.size()) + " against " + std::to_string(want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Line &a = kept[i], &b = want[i];
    if (a.start != b.start || a.end != b.end || a.y != b.y || a.height != b.height || a.x != b.x)
      return "line " + std::to_string(i) + ": " + show(a) + " against " + show(b);
  }
  return "";
}

// The paragraph starts that the document keeps over its edits, against a fresh scan of its
// text; positions are not snapped, so edits also cut line breaks in two and join halves.
TEST(ParagraphStarts, KeptOverEditsEqualAFreshScan) {
  std::mt19937 rng(61);
  for (int round = 0; round < 30; ++round) {
    richtext::Document doc;
    for (int step = 0; step < 200; ++step) {
      const auto size = doc.size();
      const auto pos = static_cast<std::int32_t>(rng() % (size + 1));
      const auto len = static_cast<std::int32_t>(rng() % (size - pos + 1) % 12);
      std::u16string text = random_text(rng, 6);
      if (rng() % 4 == 0) text = rng() % 2 ? u"\n" : u"\r";  // half a break
      doc.para_starts();                                     // the starts are known before the edit
      doc.replace(pos, len, text, richtext::CharFormat{});
      richtext::Document fresh;
      fresh.assign(doc.text(), doc.runs(), doc.paras());
      ASSERT_EQ(doc.para_starts(), fresh.para_starts()) << round << "/" << step;
      ASSERT_EQ(doc.paras().size(), doc.para_starts().size()) << round << "/" << step;
    }
  }
}

TEST(IncrementalLayout, EqualsAFullLayoutAfterEveryEdit) {
  std::mt19937 rng(16);
  for (int round = 0; round < 40; ++round) {
    RichTextBox box;
    std::u16string start;
    for (int p = rng() % 12; p >= 0; --p) start += random_text(rng, 60) + u"\r\n";
    box.set_Text(start + random_text(rng, 30));
    int wrap = rng() % 4 == 0 ? 0 : 400 + static_cast<int>(rng() % 3000);
    box.set_wrap_width(wrap);
    for (int step = 0; step < 200; ++step) {
      const auto size = static_cast<ole::LONG>(box.Text().size());
      box.set_SelStart(static_cast<ole::LONG>(rng() % (size + 1)));
      // Short selections mostly; some span several paragraphs.
      box.set_SelLength(static_cast<ole::LONG>(rng() % 4 == 0 ? rng() % 200 : rng() % 4));
      switch (rng() % 12) {
        case 0:
        case 1:
          box.type_text(random_text(rng, 8));
          break;
        case 2:
          box.key_press(static_cast<ole::SHORT>(rng() % 2 ? 8 : 13));
          break;
        case 3:
          box.key_down(rng() % 2 ? keys::Delete : keys::Back, 0);
          break;
        case 4:
          box.set_SelText(random_text(rng, 20));
          break;
        case 5:
          box.set_Sel(rng() % 2 ? SelProperty::Bold : SelProperty::Italic,
                      ole::Variant::from_bool(rng() % 2));
          break;
        case 6:
          box.set_Sel(SelProperty::FontSize, ole::Variant::from_r4(6.0f + rng() % 30));
          break;
        case 7: {
          const SelProperty para[] = {SelProperty::Indent, SelProperty::HangingIndent,
                                      SelProperty::RightIndent};
          box.set_Sel(para[rng() % 3], ole::Variant::from_i4(static_cast<ole::LONG>(rng() % 900)));
          break;
        }
        case 8:
          if (rng() % 2)
            box.set_Sel(SelProperty::Alignment,
                        ole::Variant::from_i2(static_cast<ole::SHORT>(rng() % 3)));
          else
            box.set_Sel(SelProperty::Bullet, ole::Variant::from_bool(rng() % 2));
          break;
        case 9: {
          // Copy and paste elsewhere.
          const std::u16string rtf = box.SelRTF();
          box.set_SelStart(static_cast<ole::LONG>(rng() % (size + 1)));
          box.set_SelRTF(rtf);
          break;
        }
        case 10:
          if (rng() % 2) {
            // The document written back as RTF with a change made elsewhere, as a host's
            // formatting pass does.
            RichTextBox other;
            other.set_TextRTF(box.TextRTF());
            other.set_SelStart(static_cast<ole::LONG>(rng() % (size + 1)));
            other.set_SelLength(static_cast<ole::LONG>(rng() % 30));
            if (rng() % 2)
              other.set_Sel(SelProperty::Bold, ole::Variant::from_bool(rng() % 2));
            else
              other.set_SelText(random_text(rng, 10));
            box.set_TextRTF(other.TextRTF());
            break;
          }
          wrap = rng() % 5 == 0 ? 0 : 400 + static_cast<int>(rng() % 3000);
          box.set_wrap_width(wrap);
          break;
        default:
          if (rng() % 2)
            box.set_RightMargin(rng() % 3 == 0 ? 0.0f : static_cast<float>(500 + rng() % 2500));
          else
            box.set_BulletIndent(static_cast<float>(rng() % 600));
      }
      // Undo and redo, which put back a whole earlier document.
      if (rng() % 6 == 0) box.key_down(rng() % 3 ? keys::Z : keys::Y, richtext::CtrlMask);
      // Several edits are often laid out at once.
      if (rng() % 3 == 0) continue;
      const std::string diff = layout_difference(box, wrap);
      ASSERT_EQ(diff, "") << "round " << round << " step " << step;
    }
  }
}

// The line index over blocks of lines: on a document of thousands of lines, edits that
// grow, split, join and empty blocks (typing, Enter, deleting and pasting across many
// paragraphs) leave the lines a full layout makes, and the line holding a position, the
// line at a height and the i-th line are those a walk of the full layout finds.
TEST(LineIndex, AgreesWithAWalkOfAFullLayoutOverManyBlocks) {
  std::mt19937 rng(1016);
  for (int round = 0; round < 4; ++round) {
    RichTextBox box;
    std::u16string start;
    for (int p = 0; p < 1500; ++p) start += random_text(rng, 30) + u"\r\n";
    box.set_Text(start);
    const int wrap = 600 + static_cast<int>(rng() % 1500);
    box.set_wrap_width(wrap);
    for (int step = 0; step < 60; ++step) {
      const auto size = static_cast<ole::LONG>(box.Text().size());
      box.set_SelStart(static_cast<ole::LONG>(rng() % (size + 1)));
      const unsigned op = rng() % 5;
      // Selections reach over a few lines or over several blocks.
      box.set_SelLength(static_cast<ole::LONG>(op == 0 ? rng() % 20000 : rng() % 40));
      switch (op) {
        case 0:
        case 1:
          box.key_press(keys::Back);
          break;
        case 2: {
          std::u16string many;
          for (int p = rng() % 700; p >= 0; --p) many += random_text(rng, 20) + u"\r\n";
          box.set_SelText(many);
          break;
        }
        case 3:
          box.key_press(keys::Return);
          break;
        default:
          box.type_text(random_text(rng, 12));
      }
      ASSERT_EQ(layout_difference(box, wrap), "") << "round " << round << " step " << step;
      const auto& layout = box.layout();
      const std::vector<Line> want = layout.lines();
      ASSERT_EQ(layout.line_count(), static_cast<std::int32_t>(want.size()));
      ASSERT_EQ(layout.height(), want.back().y + want.back().height);
      for (int probe = 0; probe < 40; ++probe) {
        const auto i = static_cast<std::int32_t>(rng() % want.size());
        const Line got = layout.line(i);
        ASSERT_EQ(show(got), show(want[static_cast<std::size_t>(i)])) << i;
        const auto pos = static_cast<std::int32_t>(rng() % (box.Text().size() + 2));
        std::int32_t holding = 0;
        while (static_cast<std::size_t>(holding) + 1 < want.size() &&
               want[static_cast<std::size_t>(holding) + 1].start <= pos)
          ++holding;
        ASSERT_EQ(layout.line_from_char(pos), holding) << pos;
        const int y = static_cast<int>(rng() % static_cast<unsigned>(layout.height() + 100));
        std::int32_t at = 0;
        while (static_cast<std::size_t>(at) + 1 < want.size() &&
               want[static_cast<std::size_t>(at) + 1].y <= y)
          ++at;
        ASSERT_EQ(layout.line_at_y(y), at) << y;
      }
    }
  }
}

}  // namespace
