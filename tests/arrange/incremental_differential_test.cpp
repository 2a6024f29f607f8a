// The incremental pass against the straightforward one on the real box: random
// multi-paragraph documents and random edit sequences, each edit made on two boxes, one
// arranged each way, and everything a host can see compared after every edit (Text,
// TextRTF, the caret and its formatting, every Sel value over ranges, and the events and
// draw locks the host saw). SCRIVORA_DIFF_SECONDS runs it for that long on fresh seeds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "adapters/box_adapter.h"
#include "arrange/arrangement_pass.h"
#include "arrange/incremental_pass.h"
#include "platform/ole/bstr.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/ui/ui.h"

namespace scrivora {
namespace {

using richtext::RichTextBox;

// The table as the control builds it.
struct Table {
  std::vector<std::u16string> text{u""}, format{u""};
  LONG color = 0;
  ArrangeSwitchSet switches{};
  // Whether the edits change the switches now and then.
  bool vary_switches = false;

  void add(const std::u16string& word, bool bold, LONG c, bool italic, bool strike, bool ul) {
    std::u16string f;
    if (bold) f += u"\\b";
    if (c != 0) f += u"\\cf1";
    if (italic) f += u"\\i";
    if (strike) f += u"\\strike";
    if (ul) f += u"\\ul";
    text.push_back(word);
    format.push_back(f + u" " + word);
    color = c;
  }
  ArrangeTable view(VARIANT_BOOL on) const {
    return {on, static_cast<LONG>(text.size() - 1), color, text.data(), format.data(), switches};
  }
};

// A box with what the control does around it: Change reaches the host first (whose code
// may change the document), then the pass runs, whose own writes are not relayed; every
// event and draw lock the host could see is logged.
class Harness final : public BoxEvents {
 public:
  explicit Harness(ArrangeStrategy strategy) : strategy_(strategy) {
    box = adapters::make_rich_text_box();
    box->set_events(this);
    lock_token_ = ui::subscribe_lock(box->hWnd(), [this](ole::HWND, ui::LockChange c) {
      log += c == ui::LockChange::Locked ? "L" : "U";
    });
  }
  ~Harness() {
    ui::unsubscribe_lock(lock_token_);
    box->set_events(nullptr);
  }
  RichTextBox& engine() { return adapters::engine_of(*box); }

  std::unique_ptr<Box> box;
  Table table;
  VARIANT_BOOL arrange_words = -1;
  std::string log;
  ArrangeMemory memory;
  // Host code run once, in the next Change, or in the next SelChange during a pass.
  std::function<void(Box&)> on_change, on_pass_sel_change;

  void Change() override {
    if (arranging_) return;
    ++activity_;
    log += "C";
    if (auto host = std::move(on_change)) {
      on_change = nullptr;
      host(*box);
    }
    arranging_ = true;
    try {
      run_arrangement(*box, table.view(arrange_words), strategy_, &activity_, &memory);
    } catch (...) {
      arranging_ = false;
      throw;
    }
    arranging_ = false;
  }
  void SelChange() override {
    ++activity_;
    log += "S";
    if (arranging_ && on_pass_sel_change) {
      auto host = std::move(on_pass_sel_change);
      on_pass_sel_change = nullptr;
      host(*box);
    }
  }
  void Click() override {}
  void DblClick() override {}
  void KeyDown(SHORT&, SHORT&) override {}
  void KeyPress(SHORT&) override {}
  void KeyUp(SHORT&, SHORT&) override {}
  void MouseDown(SHORT&, SHORT&, float&, float&) override {}
  void MouseMove(SHORT&, SHORT&, float&, float&) override {}
  void MouseUp(SHORT&, SHORT&, float&, float&) override {}
  void OLECompleteDrag(LONG&) override {}
  void OLEDragDrop(ole::IDispatch*&, LONG&, SHORT&, SHORT&, float&, float&) override {}
  void OLEDragOver(ole::IDispatch*&, LONG&, SHORT&, SHORT&, float&, float&, SHORT&) override {}
  void OLEGiveFeedback(LONG&, VARIANT_BOOL&) override {}
  void OLESetData(ole::IDispatch*&, SHORT&) override {}
  void OLEStartDrag(ole::IDispatch*&, LONG&) override {}
  void Validate(VARIANT_BOOL&) override {}

 private:
  ArrangeStrategy strategy_;
  bool arranging_ = false;
  unsigned long activity_ = 0;
  int lock_token_ = 0;
};

const std::vector<std::u16string> Vocabulary = {
    u"if",   u"IF",  u"end", u"gift", u"a",  u"b",     u"ab",    u"Par",  u"red",    u"\u00e9t\u00e9",
    u"x y",  u"for", u"or",  u"zebra", u"ZZ", u"while", u"whilst", u"int", u"printf", u"K"};

std::u16string pick(std::mt19937& rng, const std::vector<std::u16string>& from) {
  return from[rng() % from.size()];
}

// A paragraph's worth of RTF body: words, formatting that spills on, groups that end it,
// escapes, Unicode, fields and, now and then, a table.
std::u16string random_body(std::mt19937& rng, int pieces) {
  static const std::vector<std::u16string> markup = {
      u"\\b ",       u"\\b0 ",    u"\\i ",      u"\\i0 ",  u"\\ul ",   u"\\ulnone ", u"\\strike ",
      u"\\cf1 ",     u"\\cf2 ",   u"\\cf0 ",    u"\\'e9",  u"\\{",     u"\\u233?",   u"\\fs28 ",
      u"\\fs20 ",    u"\\f1 ",    u"\\f0 ",     u"\\tab ", u"\\line ", u"\\plain ",  u"\\par\r\n",
      u"\\par\r\n",  u"\\par\r\n", u"\\up6 ", u"\\up0 "};
  std::u16string body;
  for (int i = 0; i < pieces; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 19)(rng);
    if (kind < 8)
      body += pick(rng, Vocabulary);
    else if (kind < 14)
      body += pick(rng, markup);
    else if (kind < 16)
      body += u" ";
    else if (kind < 18)
      body += u"{\\i " + pick(rng, Vocabulary) + u"{\\b " + pick(rng, Vocabulary) + u"} x}";
    else if (kind == 18)
      body += u"{\\field{\\*\\fldinst HYPERLINK if}{\\fldrslt " + pick(rng, Vocabulary) + u"}}";
    else if (rng() % 4 == 0)
      body += u"\\par\\trowd\\cellx1000\\cellx2000 if\\cell end\\cell\\row\\pard ";
    else
      body += u"\\par\r\n";
  }
  return body;
}

std::u16string random_rtf(std::mt19937& rng, int pieces) {
  // Document-level groups the box keeps ahead of the text: information, a generator, and
  // a style sheet that names a font and a colour.
  static const std::vector<std::u16string> heads = {
      u"", u"", u"{\\info{\\title if end}{\\author K}}", u"{\\*\\generator Writer if;}",
      u"{\\stylesheet{\\s1\\f1\\cf2 Heading;}}"};
  // Chosen from a copy far ahead in the sequence, so that a seed gives the body it gave
  // before heads were drawn (the regression seeds below name those bodies).
  std::mt19937 ahead = rng;
  ahead.discard(10007);
  const std::u16string& head = heads[ahead() % heads.size()];
  std::u16string body = random_body(rng, pieces);
  // Half the documents with such a group hold no field, which the box would keep in the
  // text, so that the groups ahead of the text are what the pass meets.
  if (!head.empty() && ahead() % 2) {
    static const std::u16string field = u"{\\field{\\*\\fldinst HYPERLINK if}{\\fldrslt ";
    for (std::size_t at; (at = body.find(field)) != std::u16string::npos;) {
      const std::size_t result = at + field.size(), close = body.find(u"}}", result);
      body = body.substr(0, at) + body.substr(result, close - result) + body.substr(close + 2);
    }
  }
  return u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
         u"{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}" +
         head + body + u"}";
}

std::string describe(const ole::Variant& v) {
  if (v.is_null()) return "null";
  try {
    return ole::to_utf8(v.to_string());
  } catch (...) {
    return "?";
  }
}

constexpr SelFormat AllFormats[] = {
    SelFormat::Alignment, SelFormat::Bold,       SelFormat::Bullet,     SelFormat::CharOffset,
    SelFormat::Color,     SelFormat::FontName,   SelFormat::FontSize,   SelFormat::HangingIndent,
    SelFormat::Indent,    SelFormat::Italic,     SelFormat::Protected,  SelFormat::RightIndent,
    SelFormat::StrikeThru, SelFormat::TabCount,  SelFormat::Underline};

// Everything compared, read the same way from both boxes (the reads move the selection
// and are made on both, so the two stay alike).
std::string observe(Box& box, std::mt19937& ranges) {
  std::string out = ole::to_utf8(box.Text()) + "\n#" + ole::to_utf8(box.TextRTF()) + "\n#";
  const LONG start = box.SelStart(), length = box.SelLength();
  out += std::to_string(start) + "," + std::to_string(length) + ":";
  for (SelFormat f : AllFormats) out += describe(box.Sel(f)) + ";";
  const auto n = static_cast<LONG>(box.Text().size());
  for (int k = 0; k < 4; ++k) {
    const LONG a = n > 0 ? static_cast<LONG>(ranges() % static_cast<unsigned>(n + 1)) : 0;
    const LONG b = n > 0 ? static_cast<LONG>(ranges() % static_cast<unsigned>(n + 1)) : 0;
    box.set_SelStart(std::min(a, b));
    box.set_SelLength(std::abs(a - b));
    out += "\n[" + std::to_string(std::min(a, b)) + "," + std::to_string(std::abs(a - b)) + "]";
    for (SelFormat f : AllFormats) out += describe(box.Sel(f)) + ";";
  }
  box.set_SelStart(start);
  box.set_SelLength(length);
  return out;
}

// Each combination of the switches, from three bits of r.
ArrangeSwitchSet switches_of(unsigned r) {
  return ArrangeSwitchSet{(r & 1) != 0, (r & 2) != 0, (r & 4) != 0};
}

// One random edit, made alike on every harness, and what it was (for the failure message).
using Edit = std::function<void(Harness&)>;

Edit random_edit(std::mt19937& rng, std::string& what) {
  const int kind = std::uniform_int_distribution<int>(0, 23)(rng);
  const unsigned a = rng(), b = rng(), c = rng();
  auto position = [](Harness& h, unsigned r) {
    const auto n = static_cast<unsigned>(h.box->Text().size());
    return static_cast<LONG>(r % (n + 1));
  };
  auto select = [position](Harness& h, unsigned r1, unsigned r2) {
    const LONG x = position(h, r1), y = position(h, r2);
    h.box->set_SelStart(std::min(x, y));
    h.box->set_SelLength(std::abs(x - y));
  };
  const std::u16string word = pick(rng, Vocabulary);
  const std::u16string piece = u"{\\rtf1{\\colortbl;\\red0\\green128\\blue0;}" +
                               random_body(rng, std::uniform_int_distribution<int>(1, 6)(rng)) +
                               u"}";
  what = "kind " + std::to_string(kind) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
         std::to_string(c) + " '" + ole::to_utf8(word) + "' " + ole::to_utf8(piece);
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:  // typing, a letter or a word at a time
      return [=](Harness& h) {
        h.box->set_SelStart(position(h, a));
        h.engine().type_text(c % 2 ? word : word.substr(0, 1));
      };
    case 4:
      return [=](Harness& h) {
        h.box->set_SelStart(position(h, a));
        h.engine().type_text(c % 3 ? u" " : u"\r");
      };
    case 5:
    case 6:  // deleting, across paragraphs too
      return [=](Harness& h) {
        select(h, a, b);
        h.engine().key_down(c % 2 ? richtext::keys::Delete : richtext::keys::Back, 0);
      };
    case 7:
    case 8:  // RTF written into the selection
      return [=](Harness& h) {
        select(h, a, a + b % 7);
        h.box->set_SelRTF(piece);
      };
    case 9:
    case 10:
      return [](Harness& h) { h.engine().undo(); };
    case 11:
      return [](Harness& h) { h.engine().redo(); };
    case 12:
    case 13: {  // formatting a selection
      return [=](Harness& h) {
        select(h, a, b);
        switch (c % 6) {
          case 0: h.box->set_Sel(SelFormat::Bold, ole::Variant::from_bool(c % 4 < 2)); break;
          case 1: h.box->set_Sel(SelFormat::Italic, ole::Variant::from_bool(false)); break;
          case 2: h.box->set_Sel(SelFormat::Color, ole::Variant::from_i4(static_cast<LONG>(c % 3) * 0x7F00)); break;
          case 3: h.box->set_Sel(SelFormat::FontSize, ole::Variant::from_r4(c % 4 == 3 ? 10.f : 14.f)); break;
          case 4: h.box->set_Sel(SelFormat::FontName, ole::Variant::from_string(c % 5 ? u"Courier New" : u"Arial")); break;
          default: h.box->set_Sel(SelFormat::Underline, ole::Variant::from_bool(false)); break;
        }
      };
    }
    case 14:  // a word added to the table
      return [=](Harness& h) {
        const std::u16string w = c % 7 == 0 ? word + u"t" : word;
        h.table.add(w, a % 2, b % 3 == 0 ? 0 : 255 + static_cast<LONG>(b % 2), (a >> 1) % 3 == 0,
                    (a >> 3) % 5 == 0, (a >> 5) % 4 == 0);
      };
    case 15:  // the document replaced as a whole
      return [=](Harness& h) {
        if (c % 3 == 0)
          h.box->set_Text(word + u" if\r\nend " + word);
        else
          h.box->set_TextRTF(piece);
      };
    case 16:  // host code in its Change handler changes the document
      return [=](Harness& h) {
        h.on_change = [=](Box& box) {
          const auto n = static_cast<LONG>(box.Text().size());
          box.set_SelStart(static_cast<LONG>(b % static_cast<unsigned>(n + 1)));
          if (c % 2)
            box.set_SelText(word);
          else
            box.set_Sel(SelFormat::Bold, ole::Variant::from_bool(false));
        };
        h.box->set_SelStart(position(h, a));
        h.engine().type_text(u"x");
      };
    case 17:  // host code that runs during the pass (at its SelChange) and changes the document
      return [=](Harness& h) {
        h.on_pass_sel_change = [=](Box& box) {
          if (c % 3 == 0) return;
          box.set_SelStart(static_cast<LONG>(b % 5));
          box.set_SelText(word);
        };
        h.box->set_SelStart(position(h, a));
        h.engine().type_text(word);
      };
    case 18:
      return [=](Harness& h) {
        h.arrange_words = c % 4 == 0 ? 0 : -1;
        if (h.table.vary_switches && b % 2) h.table.switches = switches_of(a);
      };
    case 19:  // code writes text into the selection
      return [=](Harness& h) {
        select(h, a, b);
        h.box->set_SelText(c % 2 ? word : u"");
      };
    default:  // typing with something selected
      return [=](Harness& h) {
        select(h, a, b);
        h.engine().type_text(word.substr(0, 1 + c % word.size()));
      };
  }
}

// The edit-level operations the pass stands on: the range the changes touched (grown to
// whole paragraphs, the one after a line break typed at its start included), and a write
// of letters and switches that keeps formatting and moves the selection as a TextRTF write.
TEST(IncrementalDifferential, EditLevelOperations) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> edit;
    bool whole;
    LONG begin, end;  // paragraph bounds of the range
  };
  const Case cases[] = {
      {"letter typed", [](Harness& h) { h.box->set_SelStart(1); h.engine().type_text(u"x"); },
       false, 0, 5},
      {"line break typed", [](Harness& h) { h.box->set_SelStart(1); h.engine().type_text(u"\r"); },
       false, 0, 6},
      {"deleted across paragraphs",
       [](Harness& h) {
         h.box->set_SelStart(1);
         h.box->set_SelLength(5);
         h.engine().key_down(richtext::keys::Delete, 0);
       },
       false, 0, 3},
      {"two edits joined",
       [](Harness& h) {
         h.box->set_SelStart(0);
         h.box->set_SelText(u"x");
         h.box->set_SelStart(11);
         h.box->set_SelText(u"y");
       },
       false, 0, 12},
      {"text set", [](Harness& h) { h.box->set_Text(u"new"); }, true, 0, 3},
      {"undone",
       [](Harness& h) {
         h.engine().type_text(u"x");
         h.box->take_edits();
         h.engine().undo();
       },
       false, 0, 4},  // the step holds only the paragraph it put back
  };
  for (const Case& c : cases) {
    Harness h(ArrangeStrategy::Incremental);
    h.arrange_words = 0;
    h.box->set_Text(u"ab\r\ncd\r\nef");
    h.box->take_edits();
    c.edit(h);
    const BoxEdits e = h.box->take_edits();
    EXPECT_TRUE(e.any) << c.name;
    EXPECT_EQ(e.whole, c.whole) << c.name;
    const auto [begin, end] = h.box->paragraph_bounds(e.start, e.end);
    EXPECT_EQ(begin, c.begin) << c.name;
    EXPECT_EQ(end, c.end) << c.name;
    EXPECT_FALSE(h.box->take_edits().any) << c.name;
  }

  Harness h(ArrangeStrategy::Incremental);
  h.arrange_words = 0;
  h.box->set_TextRTF(u"{\\rtf1 ab {\\i CD} ef}");
  h.box->set_SelStart(4);
  h.log.clear();
  h.box->write_changes({BoxLetters{3, u"cd"}}, {BoxSwitchSpan{0, 2, true, false, false, false, true, 255}});
  EXPECT_EQ(h.box->Text(), u"ab cd ef");
  EXPECT_EQ(h.log, "CS");  // one Change, then the selection moved to the start
  EXPECT_EQ(h.box->SelStart(), 0);
  h.box->set_SelLength(2);
  EXPECT_EQ(h.box->Sel(SelFormat::Bold).to_bool(), -1);
  EXPECT_EQ(h.box->Sel(SelFormat::Color).to_i4(), 255);
  h.box->set_SelStart(3);
  h.box->set_SelLength(2);
  EXPECT_EQ(h.box->Sel(SelFormat::Italic).to_bool(), -1);  // the letters kept their format
  h.log.clear();
  h.box->write_changes({BoxLetters{3, u"cd"}}, {});  // changes nothing: no events
  EXPECT_EQ(h.log, "");
}

struct RunStats {
  long edits = 0, fallbacks = 0, windowed = 0;
};

// One document and one edit sequence; false (with a message) at the first difference.
// With Switches::Drawn the switches start as a combination drawn from the seed and change
// between edits; with Off they stay off (and the seed's edits are those it always had).
enum class Switches { Off, Drawn };

::testing::AssertionResult run_seed(unsigned seed, int edits, RunStats& stats,
                                    Switches switches = Switches::Drawn) {
  std::mt19937 rng(seed);
  Harness reference(ArrangeStrategy::Straightforward), incremental(ArrangeStrategy::Incremental);
  Harness* both[] = {&reference, &incremental};
  if (switches == Switches::Drawn)
    for (Harness* h : both) {
      h->table.switches = switches_of(std::mt19937(seed ^ 0x5317u)());
      h->table.vary_switches = true;
    }
  const int words = std::uniform_int_distribution<int>(0, 10)(rng);
  for (int i = 0; i < words; ++i) {
    const std::u16string w = pick(rng, Vocabulary);
    const unsigned f = rng();
    for (Harness* h : both)
      h->table.add(w, f % 2, f % 3 == 0 ? 0 : 255, (f >> 2) % 3 == 0, (f >> 4) % 5 == 0,
                   (f >> 6) % 4 == 0);
  }
  const std::u16string first = random_rtf(rng, std::uniform_int_distribution<int>(0, 60)(rng));
  const ArrangeSwitchSet& on = reference.table.switches;
  std::string trail = "seed " + std::to_string(seed) + " (switches " +
                      std::to_string(on.whole_words) + std::to_string(on.word_only) +
                      std::to_string(on.keep_case) + "): " + ole::to_utf8(first) + "\nwords";
  for (std::size_t i = 1; i < reference.table.text.size(); ++i)
    trail += " " + ole::to_utf8(reference.table.format[i]);
  for (Harness* h : both) h->box->set_TextRTF(first);
  for (int e = 0; e <= edits; ++e) {
    if (e > 0) {
      std::string what;
      const Edit edit = random_edit(rng, what);
      for (Harness* h : both) edit(*h);
      std::string text = ole::to_utf8(reference.box->Text());
      for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, "|");
      trail += "\n" + std::to_string(e) + ": " + what + " -> " + text;
      if (reference.table.vary_switches)
        trail += " [" + std::to_string(on.whole_words) + std::to_string(on.word_only) +
                 std::to_string(on.keep_case) + "]";
      ++stats.edits;
      stats.fallbacks += incremental.memory.fell_back;
      stats.windowed += !incremental.memory.fell_back && incremental.memory.simulated > 0 &&
                        incremental.memory.simulated < static_cast<LONG>(incremental.box->Text().size());
    }
    const unsigned range_seed = rng();
    std::mt19937 r1(range_seed), r2(range_seed);
    const std::string want = observe(*reference.box, r1);
    const std::string got = observe(*incremental.box, r2);
    if (want != got)
      return ::testing::AssertionFailure() << trail << "\nafter edit " << e << "\nwant " << want
                                           << "\ngot  " << got;
    if (reference.log != incremental.log)
      return ::testing::AssertionFailure() << trail << "\nafter edit " << e << ": events "
                                           << reference.log << " / " << incremental.log;
  }
  return ::testing::AssertionSuccess();
}

TEST(IncrementalDifferential, EqualsTheStraightforwardPassAfterEveryEdit) {
  RunStats stats;
  for (unsigned seed = 1; seed <= 60; ++seed) ASSERT_TRUE(run_seed(seed, 40, stats));
  // Seeds the long run found: a line break typed before a word that the paragraph's first
  // occurrence had overlapped (the paragraph after an edit is taken too), and a field
  // between two letters of a word (a document that keeps RTF is not simulated).
  for (unsigned seed : {104047u, 113074u}) ASSERT_TRUE(run_seed(seed, 60, stats, Switches::Off));
  // An Undo back to an emptied document, whose one format the box's range-holding undo
  // step did not put back as a whole snapshot does.
  for (unsigned seed : {9009061u, 10011125u}) ASSERT_TRUE(run_seed(seed, 60, stats));
  // The windowed path is taken, not only the fallback.
  EXPECT_GT(stats.windowed, stats.edits / 10);
}

// Fresh seeds for as many seconds as SCRIVORA_DIFF_SECONDS says (skipped without it).
TEST(IncrementalDifferential, LongRun) {
  const char* seconds = std::getenv("SCRIVORA_DIFF_SECONDS");
  if (!seconds) GTEST_SKIP() << "set SCRIVORA_DIFF_SECONDS to run";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atol(seconds));
  const char* first = std::getenv("SCRIVORA_DIFF_FIRST_SEED");
  if (const char* one = std::getenv("SCRIVORA_DIFF_SEED")) {
    RunStats stats;
    ASSERT_TRUE(run_seed(static_cast<unsigned>(std::atol(one)), 60, stats));
    return;
  }
  unsigned seed = first ? static_cast<unsigned>(std::atol(first)) : 1000;
  const unsigned from = seed;
  RunStats stats;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(run_seed(seed, 60, stats));
    ++seed;
  }
  std::printf("seeds %u..%u, %ld edits compared, %ld fell back, %ld windowed\n", from, seed - 1,
              stats.edits, stats.fallbacks, stats.windowed);
}

}  // namespace
}  // namespace scrivora
