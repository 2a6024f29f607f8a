// Randomised checks: the document model's run bookkeeping against a plain
// per-character model, write -> read round trips of random documents, and random
// sequences of user and code operations on the box.
#include <gtest/gtest.h>

#include <random>

#include "platform/richtext/document.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace {

using richtext::CharFormat;
using richtext::Document;

// Draws from small sets of values, so equal formats and formats differing in one field both turn
// up between neighbouring runs. A field whose draw fails keeps CharFormat's default, which mixes
// default and explicit values in one document.
CharFormat random_format(std::mt19937& rng) {
  CharFormat f;
  f.bold = rng() % 2;
  f.italic = rng() % 3 == 0;
  // The draw of 0 to 3 is multiplied first, giving one of four greys: 2 gives 0x7E7E7E. Otherwise
  // the colour stays unset, which is not the same as black (0).
  if (rng() % 3 == 0) f.color = static_cast<richtext::Rgb>(rng() % 4 * 0x3F3F3F);
  if (rng() % 4 == 0) f.font_name = rng() % 2 ? u"Courier New" : u"Times New Roman";
  // Sizes run from 8 to 27.5 in half points, the unit RTF counts font sizes in, so none is lost to
  // rounding in a round trip.
  if (rng() % 4 == 0) f.size = static_cast<float>(8 + rng() % 20) + (rng() % 2 ? 0.5f : 0);
  f.underline = rng() % 4 == 0;
  f.strikethrough = rng() % 5 == 0;
  f.protect = rng() % 6 == 0;
  // The offset is a multiple of ten from -100 to 100; a draw of 3 gives -70.
  if (rng() % 5 == 0) f.offset = (static_cast<int>(rng() % 21) - 10) * 10;
  return f;
}

enum class Breaks { No, Yes };

std::u16string random_text(std::mt19937& rng, std::size_t max_len, Breaks breaks = Breaks::Yes) {
  // Braces and the backslash are RTF's own syntax and must be escaped by the writer; the last
  // letters lie outside ASCII. CR and LF have to stay the last two characters, because Breaks::No
  // cuts them off by count.
  static const std::u16string with_breaks = u"abc XYZ\t{}\\é中Ж\r\n";
  const std::u16string_view alphabet =
      std::u16string_view(with_breaks)
          .substr(0, with_breaks.size() - (breaks == Breaks::Yes ? 0 : 2));
  std::u16string s;
  std::size_t n = rng() % (max_len + 1);
  for (std::size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
  return richtext::normalise_breaks(s);
}

// The runs and paragraphs of a document, for failure messages.
std::string describe(const Document& d) {
  std::string out;
  for (std::size_t i = 0; i < d.runs().size(); ++i) {
    const auto& f = d.runs()[i].format;
    // The face is shown as the length of its name, since UTF-16 text cannot be appended to a
    // std::string: 11 is Courier New, 15 is Times New Roman.
    out += "run " + std::to_string(d.runs()[i].start) + "-" + std::to_string(d.run_end(i)) +
           " face=" + std::to_string(f.font_name.size()) + " size=" + std::to_string(f.size) +
           " b=" + std::to_string(f.bold) + " i=" + std::to_string(f.italic) +
           " c=" + (f.color ? std::to_string(*f.color) : "auto") + "\n";
  }
  for (const auto& p : d.paras())
    out += "para align=" + std::to_string(static_cast<int>(p.alignment)) +
           " indent=" + std::to_string(p.indent) + " bullet=" + std::to_string(p.bullet) + "\n";
  return out;
}

// The simple model: every character with its own format.
struct Plain {
  std::u16string text;
  // Holds one entry per UTF-16 unit of text, so each edit must change both members alike.
  std::vector<CharFormat> formats;
};

// Checks the runs' rules as well as their content: even an empty document has a run, the first
// starts at 0, starts rise strictly, and neighbours differ in format. The ASSERT macros leave only
// this function, so the caller has to test for failure itself.
void check_same(const Document& doc, const Plain& plain, int step) {
  ASSERT_EQ(doc.text(), plain.text) << step;
  const auto& runs = doc.runs();
  ASSERT_FALSE(runs.empty());
  ASSERT_EQ(runs[0].start, 0);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) {
      ASSERT_LT(runs[i - 1].start, runs[i].start) << step;
      ASSERT_FALSE(runs[i - 1].format == runs[i].format) << "unmerged runs at step " << step;
    }
    for (std::int32_t p = runs[i].start; p < doc.run_end(i); ++p)
      ASSERT_EQ(runs[i].format, plain.formats[static_cast<std::size_t>(p)]) << step << " at " << p;
  }
  // Paragraphs are one more than the CR LF pairs: "a\r\nb" has one pair and two paragraphs, empty
  // text none and one. Writing i + 1 < size keeps the unsigned bound from wrapping on empty text.
  std::size_t breaks = 0;
  for (std::size_t i = 0; i + 1 < plain.text.size(); ++i)
    if (plain.text[i] == u'\r' && plain.text[i + 1] == u'\n') ++breaks;
  ASSERT_EQ(doc.paras().size(), breaks + 1) << step;
}

TEST(RandomEdits, DocumentAgreesWithAPerCharacterModel) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    Document doc;
    Plain plain;
    for (int step = 0; step < 200; ++step) {
      auto size = static_cast<std::int32_t>(plain.text.size());
      auto pos = static_cast<std::int32_t>(rng() % (size + 1));
      // Both ends of the range are snapped so that an edit does not split a CR LF pair. The length
      // is taken again from the snapped end, as either end may have moved.
      pos = richtext::snap_position(plain.text, pos);
      auto len = static_cast<std::int32_t>(rng() % (size - pos + 1));
      len = richtext::snap_position(plain.text, pos + len) - pos;
      if (rng() % 3 == 0) {
        CharFormat f = random_format(rng);
        // The callback overwrites the whole format, so the model can simply store f for each
        // character. With len 0 the model's loop does nothing, and the document must stay
        // unchanged too.
        doc.format_chars(pos, len, [&](CharFormat& c) { c = f; });
        for (std::int32_t i = pos; i < pos + len; ++i)
          plain.formats[static_cast<std::size_t>(i)] = f;
      } else {
        std::u16string t = random_text(rng, 6);
        CharFormat f = random_format(rng);
        doc.replace(pos, len, t, f);
        plain.text.replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(len), t);
        // The old entries go first, while pos and len still index them; then one copy of f per
        // inserted unit brings formats back to the length of text.
        plain.formats.erase(plain.formats.begin() + pos, plain.formats.begin() + pos + len);
        plain.formats.insert(plain.formats.begin() + pos, t.size(), f);
      }
      check_same(doc, plain, step);
      // Stops at the first mismatch, since later steps would only repeat it.
      if (HasFatalFailure()) return;
    }
  }
}

// Builds a document piece by piece, writes it, reads it back and writes it again. Zero pieces are
// possible, so the empty document is covered.
TEST(RandomRoundTrip, WrittenDocumentsReadBackTheSame) {
  std::mt19937 rng(11);
  richtext::BaseFont base;
  for (int round = 0; round < 200; ++round) {
    Document doc;
    int pieces = static_cast<int>(rng() % 12);
    for (int i = 0; i < pieces; ++i) {
      // Text comes without breaks, so paragraphs end only through end_paragraph, each with its own
      // format.
      doc.append(random_text(rng, 10, Breaks::No), random_format(rng));
      if (rng() % 4 == 0) {
        richtext::ParaFormat para;
        para.alignment = static_cast<richtext::Alignment>(rng() % 3);
        para.indent = static_cast<int>(rng() % 3) * 360;
        para.bullet = rng() % 5 == 0;
        para.hanging = static_cast<int>(rng() % 3) * 180;
        para.right_indent = static_cast<int>(rng() % 2) * 240;
        // Tab stops are added in ascending order: n of 2 gives 720 and 1440.
        for (int t = 0, n = static_cast<int>(rng() % 3); t < n; ++t)
          para.tabs.push_back(720 * (t + 1));
        doc.end_paragraph(para, random_format(rng));
      }
    }
    // Pieces can be empty or share a format with their neighbour. The reader returns normalised
    // runs, so the built document is normalised before the two are compared.
    doc.normalise();
    std::string rtf = richtext::write_rtf(doc, {base, std::nullopt});
    Document back = richtext::read_rtf(std::string_view(rtf), base);
    ASSERT_EQ(back.text(), doc.text()) << rtf;
    ASSERT_TRUE(back.same_as(doc, base)) << rtf << "\nwritten:\n"
                                         << describe(doc) << "read:\n"
                                         << describe(back);
    // A second writing must give the same bytes, which also catches differences that same_as might
    // accept.
    ASSERT_EQ(richtext::write_rtf(back, {base, std::nullopt}), rtf);
  }
}

}  // namespace

namespace {

// Every line break in the text is a whole CR LF pair.
bool breaks_are_pairs(const std::u16string& t) {
  // Looks from both sides: a CR needs an LF after it and an LF needs a CR before it. "\r\r\n"
  // fails at its first CR, and empty text passes.
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == u'\r' && (i + 1 == t.size() || t[i + 1] != u'\n')) return false;
    if (t[i] == u'\n' && (i == 0 || t[i - 1] != u'\r')) return false;
  }
  return true;
}

// Only rules that hold whatever the operation did are checked after each step, since there is no
// model of the box here. The whole document is compared once per round, through RTF.
TEST(RandomInput, AnySequenceOfUserAndCodeOperationsKeepsTheBoxSound) {
  using richtext::RichTextBox;
  using richtext::SelProperty;
  namespace keys = richtext::keys;
  std::mt19937 rng(3);
  const ole::SHORT key_codes[] = {keys::Left, keys::Right, keys::Up,     keys::Down,
                                  keys::Home, keys::End,   keys::Delete, keys::A,
                                  keys::C,    keys::X,     keys::V,      keys::Z};
  for (int round = 0; round < 30; ++round) {
    RichTextBox box;
    box.set_Text(u"start\r\ntext");
    for (int step = 0; step < 300; ++step) {
      auto size = static_cast<ole::LONG>(box.Text().size());
      switch (rng() % 9) {
        case 0:
          // Reaches up to two positions past the end, so the box has to bring the selection back
          // within the text.
          box.set_SelStart(static_cast<ole::LONG>(rng() % (size + 3)));
          box.set_SelLength(static_cast<ole::LONG>(rng() % 6));
          break;
        case 1:
          // The 12 is the length of key_codes and must change with it.
          box.key_down(key_codes[rng() % 12], static_cast<ole::SHORT>(rng() % 4));
          break;
        case 2:
          box.type_text(random_text(rng, 3));
          break;
        case 3:
          box.key_press(static_cast<ole::SHORT>(rng() % 2 ? 8 : 13));
          break;
        case 4:
          // Protected text stays in the document, so later typing, deleting and pasting also run
          // into it.
          box.set_Sel(rng() % 2 ? SelProperty::Bold : SelProperty::Protected,
                      ole::Variant::from_bool(rng() % 2));
          break;
        case 5:
          box.set_Sel(SelProperty::Alignment,
                      ole::Variant::from_i2(static_cast<ole::SHORT>(rng() % 3)));
          break;
        case 6:
          // Replaces the selection with its own RTF, which exercises writing and reading a
          // fragment in place.
          box.set_SelRTF(box.SelRTF());
          break;
        case 7:
          // Both settings last until this case is drawn again, so the steps between run under
          // them. The lock is set only one time in five, leaving most edits free to act, and the
          // limit may be shorter than the text already there.
          box.set_Locked(rng() % 5 == 0 ? ole::VARIANT_TRUE : ole::VARIANT_FALSE);
          box.set_MaxLength(rng() % 4 == 0 ? static_cast<ole::LONG>(rng() % 40) : 0);
          break;
        default:
          box.double_click(static_cast<float>(rng() % 3000), static_cast<float>(rng() % 600));
      }
      const auto& text = box.Text();
      ASSERT_TRUE(breaks_are_pairs(text)) << round << "/" << step;
      ASSERT_LE(box.SelStart() + box.SelLength(), static_cast<ole::LONG>(text.size()));
      ASSERT_EQ(box.document().paras().size(), box.document().para_starts().size());
    }
    // The copy is a new box, so it does not take on the Locked or MaxLength that the last steps
    // may have left on the first one.
    RichTextBox copy;
    copy.set_TextRTF(box.TextRTF());
    ASSERT_EQ(copy.Text(), box.Text()) << round;
    ASSERT_TRUE(copy.document().same_as(box.document(), box.base_font())) << round;
  }
}

}  // namespace
