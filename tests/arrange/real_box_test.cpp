// The control on the real rich text box: the caret table, the arrangement pass through the
// box's own Change event, and the prefiltered pass against the straightforward one on
// a box that writes its own RTF (runs merge and split as it pleases).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "adapters/box_adapter.h"
#include "arrange/arrangement_pass.h"
#include "platform/ole/bstr.h"
#include "tests/support/test_control.h"

namespace scrivora {
namespace {

using testing::IdleDialog;
using testing::RecordingSite;

// `control` owns the box and `box` only points to it, so it is valid just as long as the control.
// `site` is declared before `control` and is therefore destroyed after it.
struct RealControl {
  RecordingSite site;
  Box* box = nullptr;
  std::unique_ptr<Scrivora> control;
  RealControl() {
    auto real = adapters::make_rich_text_box();
    // The pointer is taken before the move, which empties `real` but leaves the box at the same
    // address.
    box = real.get();
    control = std::make_unique<Scrivora>(std::move(real), std::make_unique<IdleDialog>(), site);
  }
};

TEST(RealBox, CaretTable) {
  RealControl t;
  // The lines start at 0, 5 and 10, since each line break takes two positions, and the text ends
  // at 13.
  t.box->set_Text(u"abc\r\ndef\r\nghi");
  struct Getter {
    LONG caret, column, line;
  };
  // On later lines the column is the distance from the line start plus one: caret 8 gives 8 - 5 +
  // 1 = 4. On the first line it equals the caret but is at least 1, so carets 0 and 1 both give 1.
  for (const Getter g : {Getter{0, 1, 0}, {1, 1, 0}, {3, 3, 0}, {5, 1, 1}, {8, 4, 1}, {13, 4, 2}}) {
    t.box->set_SelStart(g.caret);
    EXPECT_EQ(t.control->GetCursorColumn(), g.column) << g.caret;
    EXPECT_EQ(t.control->GetCursorLine(), g.line) << g.caret;
  }
  struct Setter {
    LONG column, line, written;
  };
  const Setter rows[] = {{1, 0, 1},  {0, 0, 1},  {3, 1, 8},  {4, 1, 9},  {9, 1, 9}, {3, 2, 13},
                         {4, 2, 14}, {5, 2, 13}, {1, 5, 13}, {1, -1, 1}, {-1, 1, 1}};
  for (const Setter& r : rows) {
    // Copies, because SetCursorLocation can change its arguments, as the check after the loop
    // shows.
    LONG column = r.column, line = r.line;
    t.control->SetCursorLocation(column, line);
    const LONG placed = t.box->SelStart();
    // Some of these positions fall inside a line break (9) or past the end (14), where the box may
    // settle elsewhere. Writing the same number directly makes the box adjust both alike.
    t.box->set_SelStart(r.written);  // what the box makes of the position the walk writes
    EXPECT_EQ(placed, t.box->SelStart()) << r.column << "," << r.line;
  }
  LONG column = 0, line = 0;
  t.control->SetCursorLocation(column, line);
  EXPECT_EQ(column, 1);
}

TEST(RealBox, TypedKeywordIsArrangedInItsStoredForm) {
  RealControl t;
  std::u16string word = u"if";
  VARIANT_BOOL yes = -1, no = 0;
  LONG color = 255;
  t.control->AddArrangableWord(word, yes, color, no, no, no);
  // The word and the setting must be in place before the text is set, because that assignment is
  // what triggers the pass.
  t.control->let_ArrangeWords(-1);
  t.box->set_Text(u"IF x");  // the box raises Change; the relay runs the pass
  EXPECT_EQ(t.box->Text(), u"if x");
  t.box->set_SelStart(0);
  t.box->set_SelLength(2);
  EXPECT_EQ(t.box->Sel(SelFormat::Bold).to_bool(), -1);
  EXPECT_EQ(t.box->Sel(SelFormat::Color).to_i4(), 255);
  // The pass writes to the box as well, yet the host must see just the one Change for the text it
  // set.
  EXPECT_EQ(t.site.count(testing::ChangeEventId), 1);
}

TEST(RealBox, FlaglessWordDoesNotGrowTheDocument) {
  RealControl t;
  std::u16string word = u"end";
  VARIANT_BOOL no = 0;
  LONG color = 0;
  t.control->AddArrangableWord(word, no, color, no, no, no);
  t.control->let_ArrangeWords(-1);
  // The full stop comes and goes, so each assignment differs from the one before. The last round,
  // i = 99, has it, and `End` must come back in its stored form `end`.
  for (int i = 0; i < 100; ++i) t.box->set_Text(u"The End. the end" + std::u16string(i % 2, u'.'));
  EXPECT_EQ(t.box->Text(), u"The end. the end.");
}

// What a code editor expects of the three switches, on the box's own RTF: only whole
// words, formatting that does not spill onto the text after them, the case as typed.
TEST(RealBox, SwitchesFormatWholeWordsOnlyWithoutSpillingInTheTypedCase) {
  RealControl t;
  VARIANT_BOOL yes = -1, no = 0;
  LONG color = 255;
  // `int` also begins `Internal` and sits inside `printing`, so it would show up there if whole
  // words were not respected.
  for (std::u16string word : {u"return", u"internal", u"int"})
    t.control->AddArrangableWord(word, yes, color, no, no, no);
  for (ArrangeSwitch which : ArrangeSwitches) t.control->let_ArrangeSwitchValue(which, -1);
  t.control->let_ArrangeWords(-1);
  t.box->set_Text(u"Return values Internal printing");
  EXPECT_EQ(t.box->Text(), u"Return values Internal printing");
  struct Span {
    LONG start, length;
    VARIANT_BOOL bold;
    LONG color;
  };
  // The spans cover the text without gaps: 6 + 8 + 8 + 9 = 31. The plain ones begin with the space
  // right after a keyword, where spilled formatting would show first.
  for (const Span& s : {Span{0, 6, -1, 255}, {6, 8, 0, 0}, {14, 8, -1, 255}, {22, 9, 0, 0}}) {
    t.box->set_SelStart(s.start);
    t.box->set_SelLength(s.length);
    EXPECT_EQ(t.box->Sel(SelFormat::Bold).to_bool(), s.bold) << s.start;
    EXPECT_EQ(t.box->Sel(SelFormat::Color).to_i4(), s.color) << s.start;
  }
}

TEST(RealBox, PrefilteredPassEqualsStraightforwardPass) {
  const std::vector<std::u16string> pieces = {
      u"if",  u"IF",   u"a",     u"b",    u"ab",    u"gift",   u" ",     u"end",
      u"x y", u"\\b ", u"\\b0 ", u"\\i ", u"\\i0 ", u"\\par ", u"\\'e9", u"red"};
  // No document here can contain `zebra`, and `é` occurs only as the escape `\'e9`, so the
  // prefilter meets both an absent word and one that the raw RTF spells differently.
  const std::vector<std::u16string> words = {u"if", u"a",   u"ab",    u"end", u"x y",
                                             u"b",  u"red", u"zebra", u"é"};
  const std::vector<std::u16string> controls = {u"", u"\\b", u"\\b\\cf1", u"\\i\\ul"};
  std::mt19937 rng(99);
  for (int round = 0; round < 150; ++round) {
    std::u16string rtf = u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";
    const int n = std::uniform_int_distribution<int>(1, 20)(rng);
    for (int i = 0; i < n; ++i) rtf += pieces[rng() % pieces.size()];
    rtf += u"}";
    std::vector<std::u16string> text{u""}, format{u""};
    const int count = std::uniform_int_distribution<int>(1, 8)(rng);
    for (int i = 0; i < count; ++i) {
      text.push_back(words[rng() % words.size()]);
      format.push_back(controls[rng() % controls.size()] + u" " + text.back());
    }
    const ArrangeTable table{-1, count, 255, text.data(), format.data()};
    std::u16string results[2];
    // Each strategy gets a new box loaded with the same RTF. No control is attached, so the pass
    // runs only through the direct call.
    for (int k = 0; k < 2; ++k) {
      auto box = adapters::make_rich_text_box();
      box->set_TextRTF(rtf);
      run_arrangement(*box, table,
                      k == 0 ? ArrangeStrategy::Straightforward : ArrangeStrategy::Prefiltered,
                      nullptr);
      // Reading the RTF back from the box compares formatting as well as text, in the form the box
      // itself writes.
      results[k] = box->TextRTF();
    }
    ASSERT_EQ(ole::to_utf8(results[1]), ole::to_utf8(results[0])) << ole::to_utf8(rtf);
  }
}

}  // namespace
}  // namespace scrivora
