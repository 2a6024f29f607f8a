// Positions: CR LF counts as two in Text, SelStart, Find and GetLineFromChar, and
// lone CR or LF are normalised; Find's options and defaults.
#include <gtest/gtest.h>

#include "platform/richtext/rich_text_box.h"

namespace {

using ole::LONG;
using richtext::RichTextBox;

TEST(Positions, LineBreaksAreNormalisedToCrLf) {
  struct Row {
    const char* name;
    std::u16string in, out;
  } rows[] = {
      {"lf", u"a\nb", u"a\r\nb"},
      {"cr", u"a\rb", u"a\r\nb"},
      {"crlf", u"a\r\nb", u"a\r\nb"},
      {"lfcr", u"a\n\rb", u"a\r\n\r\nb"},
      {"trailing", u"a\n", u"a\r\n"},
      {"trailing cr", u"abcdefgh\r", u"abcdefgh\r\n"},
      {"cr cr lf", u"abcdef\r\r\nx", u"abcdef\r\n\r\nx"},
      // Past whole pairs that are kept as they are, a lone break further on.
      {"pairs, then lf", u"abcdefgh\r\nijklmnop\r\nq\nr", u"abcdefgh\r\nijklmnop\r\nq\r\nr"},
      {"empty", u"", u""},
  };
  for (const auto& r : rows) {
    RichTextBox box;
    box.set_Text(r.in);
    EXPECT_EQ(box.Text(), r.out) << r.name;
    // The paragraphs the text was read into, as an edit that inserts it makes them.
    richtext::Document edited;
    edited.replace(0, 0, r.out, richtext::CharFormat{});
    EXPECT_TRUE(box.document() == edited) << r.name;
    EXPECT_EQ(box.document().para_starts(), edited.para_starts()) << r.name;
  }
}

TEST(Positions, CrLfCountsTwiceEverywhere) {
  RichTextBox box;
  box.set_Text(u"ab\ncd\n\nef");  // a b CR LF c d CR LF CR LF e f
  ASSERT_EQ(box.Text().size(), 12u);
  struct Row {
    LONG pos;
    LONG line;
  } lines[] = {{0, 0}, {2, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {9, 2}, {10, 3}, {12, 3}, {500, 3}};
  for (const auto& r : lines) EXPECT_EQ(box.GetLineFromChar(r.pos), r.line) << r.pos;
  EXPECT_EQ(box.Find(u"cd"), 4);
  EXPECT_EQ(box.SelStart(), 4);
  EXPECT_EQ(box.SelLength(), 2);
  EXPECT_EQ(box.Find(u"ef"), 10);
  EXPECT_EQ(box.Find(u"\r\n\r\n"), 6);
  // A position inside a CR LF pair moves to before the CR; past the end is the end.
  box.set_SelStart(3);
  EXPECT_EQ(box.SelStart(), 2);
  box.set_SelStart(99);
  EXPECT_EQ(box.SelStart(), 12);
}

TEST(Find, OptionsAndRange) {
  RichTextBox box;
  box.set_Text(u"Concatenate the cat. Καλημέρα ΚΑΛΗΜΈΡΑ Привет ПРИВЕТ Éte été");
  struct Row {
    const char* name;
    std::u16string needle;
    std::optional<LONG> start, end, options;
    LONG want;
  } rows[] = {
      {"ignores case", u"CAT", std::nullopt, std::nullopt, std::nullopt, 3},
      {"match case", u"CAT", std::nullopt, std::nullopt, 4, -1},
      {"whole word", u"cat", std::nullopt, std::nullopt, 2, 16},
      {"from start", u"cat", 4, std::nullopt, 0, 16},
      {"end limits", u"cat", 4, 18, 0, -1},
      {"greek folds", u"καλημέρα", 22, std::nullopt, 0, 30},
      {"cyrillic folds", u"привет", 41, std::nullopt, 0, 46},
      {"accented folds", u"ÉTÉ", std::nullopt, std::nullopt, 0, 57},
      {"empty finds nothing", u"", std::nullopt, std::nullopt, 0, -1},
      {"end -1 is the end", u"été", 0, -1, 4, 57},
  };
  for (const auto& r : rows)
    EXPECT_EQ(box.Find(r.needle, r.start, r.end, r.options), r.want) << r.name;
}

TEST(Find, NoHighlightKeepsTheSelection) {
  RichTextBox box;
  box.set_Text(u"one two one");
  box.set_SelStart(1);
  EXPECT_EQ(box.Find(u"two", std::nullopt, std::nullopt, 8), 4);
  EXPECT_EQ(box.SelStart(), 1);
  EXPECT_EQ(box.SelLength(), 0);
  EXPECT_EQ(box.Find(u"zzz"), -1);
  EXPECT_EQ(box.SelStart(), 1);
}

TEST(Layout, WrapWidthAndRightMarginAgreeWithHitTesting) {
  RichTextBox box;
  box.set_Text(u"alpha beta gamma delta\r\nsecond");
  EXPECT_EQ(box.GetLineFromChar(20), 0);
  box.set_wrap_width(1500);  // a few words per line
  LONG lines_wrapped = box.GetLineFromChar(999);
  EXPECT_GT(lines_wrapped, 1);
  const auto& lines = box.layout().lines();
  // Hit testing the start of each line gives that line's first position.
  for (const auto& l : lines) {
    EXPECT_EQ(box.hit_test(static_cast<float>(l.x), static_cast<float>(l.y + 1)), l.start);
    EXPECT_EQ(box.GetLineFromChar(l.start), &l - lines.data());
  }
  box.set_RightMargin(100000);  // a margin wider than the text: no wrapping
  EXPECT_EQ(box.GetLineFromChar(999), 1);
}

}  // namespace
