// Find, FindNext and ReplaceAll on the fake box: what is handed to the box, and what is
// written back.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_control.h"

namespace scrivora {
namespace {

using testing::TestControl;

// Each option value reaches the box as given, with no masking or range check: 2 + 8 arrives as 10
// and 77 as 77. A "-" in the log marks an argument that was left out.
TEST(Find, HandsTextAndOptionsOnWithStartAndEndLeftOut) {
  TestControl t;
  t.box->text = u"one two one";
  for (LONG options : {0, 4, 2 + 8, 77}) {
    std::u16string look_for = u"two";
    t.control->Find(look_for, options);
    EXPECT_EQ(t.box->calls.back(), "Find(two,-,-," + std::to_string(options) + ")");
  }
}

TEST(Find, FailureIsSwallowed) {
  TestControl t;
  t.box->fail_on("Find");
  std::u16string look_for = u"x";
  LONG options = 0;
  t.control->Find(look_for, options);
  EXPECT_EQ(t.box->calls.back(), "Find(x,-,-,0)");
}

// FindNext takes no arguments, so it works from the current selection, and a test has to start
// with a Find that selects something.
TEST(FindNext, SearchesFromRightAfterTheSelectionWithOptionsLeftOut) {
  TestControl t;
  t.box->text = u"Abc abc ABC";
  std::u16string look_for = u"Abc";
  LONG match_case = 4;
  t.control->Find(look_for, match_case);
  ASSERT_EQ(t.box->sel_start, 0);
  t.box->calls.clear();
  t.control->FindNext();
  // The start is the selection's start plus its length, 0 + 3 = 3. The options are left out, so
  // the 4 given to Find is not carried over and "abc" at 4 matches.
  EXPECT_EQ(t.box->calls, (std::vector<std::string>{"SelText.get", "SelStart.get", "SelText.get",
                                                    "Find(Abc,3,-,-)"}));
  EXPECT_EQ(t.box->sel_start, 4);  // case ignored
  t.control->FindNext();
  EXPECT_EQ(t.box->sel_start, 8);
  // The selection is 8 to 11 and the text is 11 long, so the search starts at the very end and
  // finds nothing.
  t.control->FindNext();  // the last one: no wrap-around, the selection stays
  EXPECT_EQ(t.box->sel_start, 8);
  EXPECT_EQ(t.box->sel_length, 3);
}

TEST(ReplaceAll, ReplacesOnThePlainTextAndWritesItBack) {
  struct Row {
    const char* name;
    std::u16string text, look_for, with;
    LONG mode;
    std::u16string written;  // empty: nothing written
  };
  const Row rows[] = {
      {"binary", u"a A a", u"a", u"b", 0, u"b A b"},
      {"text", u"a A a", u"a", u"b", 1, u"b b b"},
      {"no match still written", u"abc", u"x", u"y", 0, u"abc"},
      {"empty search still written", u"abc", u"", u"y", 1, u"abc"},
      {"doubling", u"aba", u"a", u"aa", 0, u"aabaa"},
  };
  for (const auto& r : rows) {
    TestControl t;
    t.box->text = r.text;
    std::u16string look_for = r.look_for, with = r.with;
    LONG mode = r.mode;
    t.control->ReplaceAll(look_for, with, mode);
    // The whole log is compared, so one read and one write are all that may happen. The write
    // comes even when the text is unchanged, as in the "x" and empty search rows.
    EXPECT_EQ(t.box->calls,
              (std::vector<std::string>{"Text.get", "Text=" + ole::to_utf8(r.written)}))
        << r.name;
  }
}

TEST(ReplaceAll, RefusedModeOrFailedReadLeavesTheDocumentAlone) {
  // The text is read before the mode is refused, so the log holds the read but no "Text=" entry.
  // The error does not reach the caller.
  for (LONG mode : {2, 3, -1}) {
    TestControl t;
    t.box->text = u"abc";
    std::u16string look_for = u"a", with = u"b";
    t.control->ReplaceAll(look_for, with, mode);
    EXPECT_EQ(t.box->calls, std::vector<std::string>{"Text.get"}) << mode;
  }
  TestControl t;
  t.box->fail_on("Text.get");
  std::u16string look_for = u"a", with = u"b";
  LONG mode = 0;
  t.control->ReplaceAll(look_for, with, mode);
  EXPECT_EQ(t.box->calls, std::vector<std::string>{"Text.get"});
}

// The replacement has to set off the same change handling as other writes to the text: the
// arrangement pass then makes the listed word bold in the RTF.
TEST(ReplaceAll, ChangeAfterTheWriteRunsTheArrangementPass) {
  TestControl t;
  t.box->change_on_write = testing::ChangeOnWrite::Always;
  t.box->text = u"if x";
  t.box->rtf = u"{\\rtf1 if x}";
  std::u16string word = u"if";
  VARIANT_BOOL yes = -1, no = 0;
  LONG color = 0;
  t.control->AddArrangableWord(word, yes, color, no, no, no);
  t.control->let_ArrangeWords(-1);
  std::u16string look_for = u"x", with = u"y";
  LONG mode = 0;
  t.control->ReplaceAll(look_for, with, mode);
  EXPECT_EQ(t.box->text, u"if y");
  // The fake keeps text and RTF as separate fields, so the RTF still says x after the text has
  // become "if y". Only the added \b shows that the pass ran.
  EXPECT_EQ(t.box->rtf, u"{\\rtf1 \\b if x}");
}

}  // namespace
}  // namespace scrivora
