// The caret methods on the fake box: the tables of positions, lines and columns, the
// column write-back, failure results, and the fast caret location against the walk.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "caret/cursor_location.h"
#include "tests/support/test_control.h"

namespace scrivora {
namespace {

using testing::FakeBox;
using testing::TestControl;

const std::u16string ThreeLines = u"abc\r\ndef\r\nghi";

TEST(CaretGetters, ColumnAndLineOfTheCaret) {
  struct Row {
    LONG caret, column, line;
  };
  const Row rows[] = {{0, 1, 0}, {1, 1, 0}, {3, 3, 0},  {4, 4, 0}, {5, 1, 1},
                      {8, 4, 1}, {9, 5, 1}, {10, 1, 2}, {13, 4, 2}};
  TestControl t;
  t.box->text = ThreeLines;
  for (const Row& r : rows) {
    t.box->sel_start = r.caret;
    EXPECT_EQ(t.control->GetCursorColumn(), r.column) << "caret " << r.caret;
    EXPECT_EQ(t.control->GetCursorLine(), r.line) << "caret " << r.caret;
    EXPECT_EQ(t.control->GetCursorPosition(), r.caret);
  }
  LONG five = 5;
  EXPECT_EQ(t.control->GetLineFromChar(five), 1);
  EXPECT_EQ(t.box->calls.back(), "GetLineFromChar(5)");
}

TEST(CaretGetters, FailureResults) {
  TestControl t;
  t.box->text = ThreeLines;
  t.box->sel_start = 8;
  t.box->fail_on("SelStart.get");
  EXPECT_EQ(t.control->GetCursorColumn(), 1);
  EXPECT_EQ(t.control->GetCursorLine(), 0);
  EXPECT_EQ(t.control->GetCursorPosition(), 0);
  t.box->clear_failures();
  t.box->fail_on("Text.get");
  EXPECT_EQ(t.control->GetCursorColumn(), 0);
  t.box->fail_on("GetLineFromChar");
  LONG pos = 5;
  EXPECT_EQ(t.control->GetLineFromChar(pos), 0);
  EXPECT_EQ(t.control->GetCursorLine(), 0);
}

TEST(CaretSetters, PositionIsHandedOnUnchanged) {
  TestControl t;
  t.box->text = ThreeLines;
  for (LONG pos : {4, 99, -3}) {
    t.control->SetCursorPosition(pos);
    EXPECT_EQ(t.box->calls.back(), "SelStart=" + std::to_string(pos));
  }
}

struct LocationRow {
  std::u16string text;
  LONG column, line;
  LONG sel_start;  // the value written to SelStart
};

TEST(CaretSetters, LocationTable) {
  const LocationRow rows[] = {
      {ThreeLines, 1, 0, 1},  {ThreeLines, 0, 0, 1},  {ThreeLines, 3, 0, 3},
      {ThreeLines, 4, 0, 4},  {ThreeLines, 9, 0, 4},  {ThreeLines, 3, 1, 8},
      {ThreeLines, 4, 1, 9},  {ThreeLines, 7, 1, 9},  {ThreeLines, 1, 1, 6},
      {ThreeLines, 3, 2, 13}, {ThreeLines, 4, 2, 14}, {ThreeLines, 5, 2, 13},
      {ThreeLines, 1, 5, 13}, {ThreeLines, 1, -1, 1}, {ThreeLines, -1, 1, 1},
      {u"", 0, 0, 1},         {u"", 1, 0, 1},         {u"", 2, 0, 0},
      {u"", 1, 1, 0},         {u"", 0, 3, 0},
  };
  for (const auto& r : rows) {
    TestControl t;
    t.box->text = r.text;
    LONG column = r.column, line = r.line;
    t.control->SetCursorLocation(column, line);
    ASSERT_FALSE(t.box->calls.empty());
    EXPECT_EQ(t.box->calls.back(), "SelStart=" + std::to_string(r.sel_start))
        << "column " << r.column << " line " << r.line << " text size " << r.text.size();
  }
}

TEST(CaretSetters, ColumnZeroIsWrittenBackAsOne) {
  TestControl t;
  t.box->text = ThreeLines;
  LONG column = 0, line = 1;
  t.control->SetCursorLocation(column, line);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(line, 1);
  column = -1;
  t.control->SetCursorLocation(column, line);
  EXPECT_EQ(column, -1);  // negative arguments are left as they are
}

// The walk exactly as the control's documents describe it: from position 1, one position
// at a time, asking the box afresh for the text and the line numbers at every use.
LONG literal_walk(Box& box, LONG column, LONG line) {
  auto line_of = [&](LONG p) { return box.GetLineFromChar(p); };
  auto length = [&] { return static_cast<LONG>(box.Text().size()); };
  auto column_of = [&](LONG p) {
    const std::u16string text = box.Text();
    const std::size_t cr = std::u16string_view(text).substr(0, p).rfind(u"\r\n");
    return p - (cr == std::u16string_view::npos ? 0 : static_cast<LONG>(cr) + 1);
  };
  if (line < 0 || column < 0) return 1;
  if (column < 1) column = 1;
  LONG p = 1;
  while (line_of(p) != line) {
    if (line_of(p) > line) {
      --p;
      break;
    }
    if (p >= length()) return length();
    ++p;
  }
  while (column_of(p) != column) {
    if (line_of(p) > line) {
      --p;
      break;
    }
    if (p >= length()) return length();
    ++p;
  }
  if (line > 0) ++p;
  if (line_of(p) > line) --p;
  return p;
}

TEST(CaretSetters, FastLocationAgreesWithTheWalk) {
  std::mt19937 rng(12345);
  const char16_t alphabet[] = {u'a', u'b', u'\r', u'\n', u' '};
  FakeBox box;
  box.log_calls = false;
  box.text_changes_only_through_box = true;
  for (int round = 0; round < 400; ++round) {
    std::u16string text;
    const int size = std::uniform_int_distribution<int>(0, round % 10 == 0 ? 150 : 40)(rng);
    for (int i = 0; i < size; ++i) {
      // Mostly letters, with CR LF pairs and stray CRs and LFs.
      const int pick = std::uniform_int_distribution<int>(0, 9)(rng);
      if (pick == 0)
        text += u"\r\n";
      else
        text += alphabet[pick < 8 ? pick % 2 : pick - 6];
    }
    box.set_Text(text);
    box.wrap_width = std::uniform_int_distribution<LONG>(0, 3)(rng) == 0
                         ? 0
                         : std::uniform_int_distribution<LONG>(1, 8)(rng);
    const LONG last_line = box.line_of(size);
    for (LONG line = 0; line <= last_line + 1; ++line)
      for (LONG column = 0; column <= (round % 10 == 0 ? 40 : 12); ++column) {
        const LONG expected = literal_walk(box, column, line);
        const LONG fast = locate_cursor(box, column < 1 ? 1 : column, line);
        ASSERT_EQ(fast, expected) << "round " << round << " wrap " << box.wrap_width << " line "
                                  << line << " column " << column;
        ASSERT_EQ(locate_cursor_by_walk(box, column < 1 ? 1 : column, line), expected);
      }
  }
}

TEST(CaretSetters, FailingBoxFallsBackToTheWalkRules) {
  TestControl t;
  t.box->text = ThreeLines;
  // Every line number fails: each test counts as true, so the walk steps back at once.
  t.box->fail_on("GetLineFromChar");
  LONG column = 2, line = 1;
  t.control->SetCursorLocation(column, line);
  EXPECT_EQ(t.box->calls.back(), "SelStart=-1");
  // The text fails: the column test counts as true and so does the end test, and the
  // length for "set SelStart to length" cannot be read, so nothing is written.
  t.box->clear_failures();
  t.box->fail_on("Text.get");
  t.box->calls.clear();
  t.control->SetCursorLocation(column, line);
  for (const auto& c : t.box->calls) EXPECT_EQ(c.rfind("SelStart=", 0), std::string::npos) << c;
}

}  // namespace
}  // namespace scrivora
