// The arrangement pass on the fake box: its exact call sequence, the draw lock, failures,
// re-entry, and what the replacement does (and must not do) to the RTF text.
#include "arrange/arrangement_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/richtext/rtf_control_words.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/ui/ui.h"
#include "tests/support/fake_font.h"
#include "tests/support/test_control.h"

namespace scrivora {
namespace {

using testing::FakeBox;
using testing::TestControl;
using Calls = std::vector<std::string>;

// Automation's true is -1, not 1.
constexpr VARIANT_BOOL T = -1, F = 0;

// A small table: entries 1..n, built as AddArrangableWord builds them.
struct Table {
  // Entry 0 is an empty placeholder, so the index of the last entry is size() - 1.
  std::vector<std::u16string> text{u""}, format{u""};
  LONG color = 0;
  VARIANT_BOOL on = T;

  // There is one colour for the whole table, and the last add sets it, back to 0 if none is given.
  // With empty controls the fragment is a space and the word.
  Table& add(std::u16string word, std::u16string controls, LONG c = 0) {
    text.push_back(word);
    format.push_back(controls + u" " + word);
    color = c;
    return *this;
  }
  // The view points into this table's vectors, so the table must outlive the pass. A temporary
  // built inside the call's arguments does, as it lives until the full expression ends.
  ArrangeTable view() const {
    return {on, static_cast<LONG>(text.size() - 1), color, text.data(), format.data()};
  }
};

// Records whether the box's window was locked at each RTF read.
class LockWatchingBox : public FakeBox {
 public:
  std::vector<ole::HWND> locked_at_read;
  std::u16string TextRTF() override {
    locked_at_read.push_back(ui::locked_window());
    return FakeBox::TextRTF();
  }
};

// The caret's style calls that end a pass, for a font with no style set. The font is fetched again
// before each of the four styles.
const Calls Reset = {"SelColor=0", "Font.get",        "SelBold=0", "Font.get",      "SelItalic=0",
                     "Font.get",   "SelStrikeThru=0", "Font.get",  "SelUnderline=0"};

Calls concat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Pins the whole conversation with the box: the colour is set before the only read, both matches
// go out in a single write, and the caret returns to 2 before its style is reset.
TEST(ArrangementPass, CallSequenceForOneWord) {
  LockWatchingBox box;
  box.rtf = u"{\\rtf1 IF gift}";
  box.sel_start = 2;
  box.text = u"IF gift";
  run_arrangement(box, Table().add(u"if", u"\\b\\cf1", 255).view(), ArrangeStrategy::Prefiltered,
                  nullptr);
  // Matching ignores case but the fragment carries the table's spelling, so "IF" comes back as
  // "if". The match inside "gift" splits that word around the control words.
  const std::string written = "TextRTF={\\rtf1 \\b\\cf1 if g\\b\\cf1 ift}";
  EXPECT_EQ(box.calls, concat({"hWnd.get", "SelStart.get", "SelColor=255", "TextRTF.get", written,
                               "SelStart=2"},
                              Reset));
  // One entry means one read, and it happened while the box's own window was locked. The lock is
  // gone once the pass returns.
  EXPECT_EQ(box.locked_at_read, std::vector<ole::HWND>{box.hwnd});
  EXPECT_EQ(ui::locked_window(), 0u);
}

TEST(ArrangementPass, CaretStyleComesFromTheFontReadAfresh) {
  FakeBox box;
  box.font = testing::make_fake_font({.bold = true, .strikethrough = true});
  // With no entries the pass neither sets the colour nor touches the RTF, yet it still puts the
  // caret and its style back.
  run_arrangement(box, Table().view(), ArrangeStrategy::Prefiltered, nullptr);
  EXPECT_EQ(box.calls, concat({"hWnd.get", "SelStart.get", "SelStart=0"},
                              {"SelColor=0", "Font.get", "SelBold=-1", "Font.get", "SelItalic=0",
                               "Font.get", "SelStrikeThru=-1", "Font.get", "SelUnderline=0"}));
  // One property read for each of the four styles.
  EXPECT_EQ(testing::fake_font_state(box.font.get())->reads, 4);
}

TEST(ArrangementPass, OnlyTrueSwitchesItOn) {
  // 1 and 2 would be true in C++, but the pass runs only for -1. When it is off it makes no call
  // at all, not even for the window handle.
  for (VARIANT_BOOL flag : {0, 1, 2}) {
    FakeBox box;
    Table table;
    table.add(u"if", u"\\b");
    table.on = flag;
    run_arrangement(box, table.view(), ArrangeStrategy::Prefiltered, nullptr);
    EXPECT_TRUE(box.calls.empty()) << flag;
  }
}

TEST(ArrangementPass, FailureUnlocksAndStops) {
  for (const char* failing : {"TextRTF.get", "TextRTF", "SelStart", "Font.get", "SelColor"}) {
    FakeBox box;
    // The text must hold the word, or the pass would have nothing to write and the "TextRTF" case
    // no call to fail.
    box.rtf = u"if";
    box.fail_on(failing);
    EXPECT_THROW(run_arrangement(box, Table().add(u"if", u"\\b").view(),
                                 ArrangeStrategy::Prefiltered, nullptr),
                 ole::ComError)
        << failing;
    EXPECT_EQ(ui::locked_window(), 0u) << failing;
    // The last recorded call is the one that failed, so the pass did nothing to the box
    // afterwards. Only the start is compared, because a recorded set also carries its value, as in
    // "SelColor=0".
    EXPECT_EQ(box.calls.back().substr(0, std::string(failing).size()), failing);
  }
}

struct ReplaceRow {
  const char* name;
  std::u16string rtf;
  Table table;
  std::u16string result;
};

TEST(ArrangementPass, Replacements) {
  const std::u16string header =
      u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}";
  // Entries apply in table order, each to the result of the one before. That is why a word listed
  // twice gets its controls twice, and why the later entry "b" must not match the \b that "par"
  // has just put in.
  const ReplaceRow rows[] = {
      {"inside a longer word", u"a gift", Table().add(u"if", u"\\b"), u"a g\\b ift"},
      {"twice in the table", u"if", Table().add(u"if", u"\\b").add(u"if", u"\\b"), u"\\b \\b if"},
      {"escaped letters do not match", u"caf\\'e9 \\{x\\}",
       Table().add(u"é", u"\\b").add(u"{x}", u"\\b"), u"caf\\'e9 \\{x\\}"},
      {"a two-word entry needs one space", u"end if end  if", Table().add(u"end if", u"\\i"),
       u"\\i end if end  if"},
      {"markup is left alone", header + u"\\f0 spare red b\\par}",
       Table().add(u"par", u"\\b").add(u"red", u"\\i").add(u"b", u"\\ul").add(u"f0", u"\\b"),
       header + u"\\f0 s\\b pare \\i red \\ul b\\par}"},
      {"destinations are left alone", u"{\\*\\gen if}{\\info{\\title if}} if",
       Table().add(u"if", u"\\b"), u"{\\*\\gen if}{\\info{\\title if}} \\b if"},
      {"unicode fallback is not text", u"\\uc1\\u233?if x", Table().add(u"if", u"\\b"),
       u"\\uc1\\u233?\\b if x"},
      {"the fallback may be a letter", u"\\u233 if", Table().add(u"if", u"\\b"), u"\\u233 if"},
      {"fragment without control words is the bare word", u"END end", Table().add(u"end", u""),
       u"end end"},
  };
  for (const auto& r : rows) {
    // A fresh box for each row, so no text or recorded call carries over.
    FakeBox box;
    box.rtf = r.rtf;
    run_arrangement(box, r.table.view(), ArrangeStrategy::Prefiltered, nullptr);
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(ole::to_utf8(box.rtf), ole::to_utf8(r.result)) << r.name;
  }
}

// The arrangement finds document text with the reader's tokenizer and table: a word in
// any destination the reader does not read as text is never arranged (the pass once kept
// a list of its own, and arranged words inside \shp, \tc, \xe and others), and a pass that
// finds the word nowhere else leaves the RTF and the text the reader reads as they were.
TEST(ArrangementPass, WordsInDestinationsTheReaderSkipsAreLeftAlone) {
  const Table table = Table().add(u"zebra", u"\\b\\cf1", 255);
  auto run = [&](const std::string& rtf, ArrangeStrategy strategy) {
    FakeBox box;
    box.rtf = ole::from_utf8(rtf);
    run_arrangement(box, table.view(), strategy, nullptr);
    return ole::to_utf8(box.rtf);
  };
  std::vector<std::string> holders, shown;
  int skipped = 0;
  for (const richtext::ControlWord& w : richtext::control_words()) {
    // The cases come from the reader's own table, so a destination added there is tested here
    // without a change.
    const richtext::DestinationText kind = richtext::destination_text(w);
    const std::string name(w.name);
    if (kind == richtext::DestinationText::Holder) holders.push_back(name);
    if (kind == richtext::DestinationText::ShowsHeld) shown.push_back(name);
    // A holder goes through the same checks as a skipped destination, because text directly inside
    // it isn't shown either.
    if (kind != richtext::DestinationText::Skipped && kind != richtext::DestinationText::Holder)
      continue;
    ++skipped;
    // Four ways to write the group: plain, marked with \*, with another control word in front of
    // the destination, and with the word one group deeper.
    for (const std::string& group : {"{\\" + name + " zebra}", "{\\*\\" + name + " zebra}",
                                    "{\\b \\" + name + " zebra}", "{\\" + name + "{\\i zebra}}"}) {
      for (const ArrangeStrategy strategy :
           {ArrangeStrategy::Straightforward, ArrangeStrategy::Prefiltered}) {
        // Here the word stands only inside the destination, so the RTF must come back unchanged to
        // the last character.
        const std::string alone = "{\\rtf1 plain " + group + " text}";
        const std::string after = run(alone, strategy);
        EXPECT_EQ(after, alone) << group;
        EXPECT_EQ(richtext::read_rtf_text(after), richtext::read_rtf_text(alone)) << group;
        // Here a visible "zebra" comes first, so the pass does write; only that one may gain the
        // controls, and the group must survive the rewrite.
        EXPECT_EQ(run("{\\rtf1 zebra " + group + "}", strategy),
                  "{\\rtf1 \\b\\cf1 zebra " + group + "}")
            << group;
      }
    }
  }
  // Keeps the test from passing with nothing checked, should the table stop reporting skipped
  // destinations.
  EXPECT_GT(skipped, 100);
  // What a holder shows is text, and arranged; the rest of the holder is not.
  ASSERT_FALSE(holders.empty());
  ASSERT_FALSE(shown.empty());
  for (const std::string& h : holders) {
    for (const std::string& s : shown) {
      // The holder's own "zebra" stays bare while the one in the inner group is arranged, so
      // skipping must end and resume with the groups.
      const std::string before = "{\\rtf1 {\\" + h + " zebra{\\*\\" + s + " zebra}}}";
      EXPECT_EQ(run(before, ArrangeStrategy::Prefiltered),
                "{\\rtf1 {\\" + h + " zebra{\\*\\" + s + " \\b\\cf1 zebra}}}")
          << before;
    }
  }
}

TEST(ArrangementPass, FlaglessWordDoesNotGrowTheDocument) {
  FakeBox box;
  box.rtf = u"{\\rtf1 The End, the end.\\par}";
  const Table table = Table().add(u"end", u"");
  // An entry without controls has the fragment " end". If its leading space went into the text,
  // every pass would add one more for each match; a hundred passes would make that plain.
  for (int i = 0; i < 100; ++i)
    run_arrangement(box, table.view(), ArrangeStrategy::Prefiltered, nullptr);
  // The only lasting change is the table's spelling, "End" to "end".
  EXPECT_EQ(box.rtf, u"{\\rtf1 The end, the end.\\par}");
}

TEST(ArrangementPass, OneChangeReachesTheHostAndThePassDoesNotReenter) {
  TestControl t;
  // The box raises a change on each write, so the pass triggers the very event that starts it.
  // Without a guard it would run inside itself.
  t.box->change_on_write = testing::ChangeOnWrite::Always;
  t.box->rtf = u"if end";
  std::u16string w1 = u"if", w2 = u"end";
  VARIANT_BOOL yes = T, no = F;
  LONG color = 255;
  t.control->AddArrangableWord(w1, yes, color, no, no, no);
  t.control->AddArrangableWord(w2, no, color, yes, no, no);
  t.control->let_ArrangeWords(T);
  t.box->raise_change();
  EXPECT_EQ(t.site.raised_ids(), std::vector<ole::DISPID>{1});  // Change, once
  // One write for each of the two words: the changes those writes raised started no further pass.
  EXPECT_EQ(t.box->rtf_writes, 2);
  EXPECT_EQ(t.box->rtf, u"\\b\\cf1 if \\cf1\\i end");
  // The next change runs the pass again, over the RTF the box now holds.
  t.box->raise_change();
  // Both words still match in the arranged text, so the second pass writes twice more.
  EXPECT_EQ(t.box->rtf_writes, 4);
}

TEST(ArrangementPass, FailedPassReachesTheRelayUnlocked) {
  TestControl t;
  std::u16string w = u"if";
  VARIANT_BOOL yes = T, no = F;
  LONG color = 0;
  t.control->AddArrangableWord(w, yes, color, no, no, no);
  t.control->let_ArrangeWords(T);
  // The failure hits the first change only; the second raise_change below has to get through.
  t.box->fail_on("TextRTF", 1);
  // The error isn't swallowed on its way out: it leaves through the box's change event, with the
  // lock already released.
  EXPECT_THROW(t.box->raise_change(), ole::ComError);
  EXPECT_EQ(ui::locked_window(), 0u);
  // The guard against re-entry is down again: the next change runs a whole pass.
  t.box->calls.clear();
  t.box->raise_change();
  // Resetting the underline is the last call of a complete pass, so finding it at the end shows
  // that the second run wasn't cut short.
  EXPECT_EQ(t.box->calls.back(), "SelUnderline=0");
}

}  // namespace
}  // namespace scrivora
