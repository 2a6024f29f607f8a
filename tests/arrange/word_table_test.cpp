// AddArrangableWord and ArrangeWords: which words are taken, the fragments built, the
// shared colour and the table's limit, seen through the pass on the fake box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/test_control.h"

namespace scrivora {
namespace {

using testing::TestControl;

constexpr VARIANT_BOOL T = -1, F = 0;

struct WordArgs {
  std::u16string word;
  VARIANT_BOOL bold = F;
  LONG color = 0;
  VARIANT_BOOL italic = F, strike = F, underlined = F;
};

void add(Scrivora& c, WordArgs a) {
  c.AddArrangableWord(a.word, a.bold, a.color, a.italic, a.strike, a.underlined);
}

// What one pass makes of `rtf` with the table as it stands; the fragment of a word shows
// as what replaces it.
std::u16string arranged(TestControl& t, std::u16string rtf) {
  t.box->rtf = std::move(rtf);
  t.control->let_ArrangeWords(T);
  t.box->raise_change();
  return t.box->rtf;
}

TEST(WordTable, FragmentsInTheirFixedOrder) {
  struct Row {
    const char* name;
    WordArgs args;
    std::u16string result;  // of arranging "x WORD x" where the word is args.word
  };
  const Row rows[] = {
      {"bold and colour", {u"if", T, 255}, u"x \\b\\cf1 if x"},
      {"all flags", {u"if", T, -5, T, T, T}, u"x \\b\\cf1\\i\\strike\\ul if x"},
      {"1 is not True", {u"if", 1, 0, 1, 1, 1}, u"x if x"},
      {"negative colour counts", {u"if", F, -1}, u"x \\cf1 if x"},
      {"italic underline", {u"if", F, 0, T, F, T}, u"x \\i\\ul if x"},
      {"stored form replaces", {u"If", T}, u"x \\b If x"},
  };
  for (const auto& r : rows) {
    TestControl t;
    add(*t.control, r.args);
    EXPECT_EQ(arranged(t, u"x IF x"), r.result) << r.name;
  }
}

TEST(WordTable, TrimRuleIsSpacesOnly) {
  TestControl t;
  add(*t.control, {u" if", T, 255});
  add(*t.control, {u"if ", T, 255});
  EXPECT_EQ(arranged(t, u"if"), u"if");  // both refused: no iteration at all
  EXPECT_EQ(t.box->rtf_reads, 0);
  add(*t.control, {u"\tif", T});       // a tab is part of the word
  add(*t.control, {u"end if", F, 9});  // inner spaces are fine
  EXPECT_EQ(arranged(t, u"\tif end if"), u"\\b \tif \\cf1 end if");
}

TEST(WordTable, ColourOfTheLastAcceptedWordAndEmptyWord) {
  TestControl t;
  add(*t.control, {u"if", F, 255});
  add(*t.control, {u"end", F, 0});
  add(*t.control, {u"", T, 77});    // accepted: takes an entry and the colour
  add(*t.control, {u" x", F, 99});  // refused: the colour stays
  arranged(t, u"if end");
  EXPECT_EQ(t.box->rtf, u"\\cf1 if end");
  int color_writes = 0;
  for (const auto& c : t.box->calls) color_writes += c == "SelColor=77";
  EXPECT_EQ(color_writes, 3);  // one per word, then SelColor=0
  EXPECT_EQ(t.box->rtf_reads, 3);
}

TEST(WordTable, HoldsAtMost1024Words) {
  TestControl t;
  for (int i = 0; i < MaxArrangeableWords; ++i)
    add(*t.control, {u"w" + std::u16string(1, u'a' + i % 26), F, 1});
  add(*t.control, {u"late", T, 2});
  arranged(t, u"late");
  EXPECT_EQ(t.box->rtf_reads, MaxArrangeableWords);
  EXPECT_EQ(t.box->rtf, u"late");
  EXPECT_EQ(std::count(t.box->calls.begin(), t.box->calls.end(), "SelColor=2"), 0);
}

TEST(ArrangeWords, StoresAnyValueAndNotifies) {
  TestControl t;
  EXPECT_EQ(t.control->ArrangeWords(), 0);
  t.control->let_ArrangeWords(1);
  EXPECT_EQ(t.control->ArrangeWords(), 1);
  EXPECT_EQ(t.site.changed, std::vector<std::u16string>{u"ArrangeWords"});
  EXPECT_TRUE(t.box->calls.empty());  // setting it runs no pass
}

}  // namespace
}  // namespace scrivora
