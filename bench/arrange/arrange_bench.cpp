// A keystroke with a full word table: one character typed, then the arrangement pass, on
// documents of 100 KB to 10 MB with 1024 words in the table of which about 60 occur; the
// prefiltered pass next to the straightforward one; and the first pass over a whole
// document on its own. The box is the fake, which returns
// its RTF as stored and copies it on every read, as the seam does.
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <vector>

#include "arrange/arrangement_pass.h"
#include "arrange/incremental_pass.h"
#include "tests/support/fake_box.h"
#if SCRIVORA_BENCH_REAL_BOX
#include "adapters/box_adapter.h"
#endif

namespace scrivora {
namespace {

std::u16string word(unsigned n) {
  std::u16string w = u"w";
  for (; n; n /= 26) w += static_cast<char16_t>(u'a' + n % 26);
  return w + u"q";
}

// Document text over a vocabulary of 400 words, with bold runs and paragraphs.
std::u16string document_rtf(std::size_t bytes) {
  std::u16string rtf =
      u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue255;}\\f0 ";
  unsigned seed = 9;
  std::size_t n = 0;
  while (rtf.size() < bytes) {
    seed = seed * 1103515245 + 12345;
    rtf += word((seed >> 16) % 400);
    rtf += (++n % 12 == 0) ? u"\\par\r\n" : (n % 17 == 0 ? u" \\b bold\\b0 " : u" ");
  }
  return rtf + u"}";
}

struct Table {
  std::vector<std::u16string> text{u""}, format{u""};
  Table() {
    // 60 words of the document's vocabulary (w0..w59), the rest from elsewhere.
    for (unsigned i = 0; i < 1024; ++i) {
      const std::u16string w = i < 60 ? word(i * 6) : u"k" + word(i) + u"z";
      text.push_back(w);
      format.push_back((i % 2 ? u"\\b\\cf1 " : u"\\i ") + w);
    }
  }
  ArrangeTable view(ArrangeSwitchSet switches = {}) const {
    return {-1, 1024, 255, text.data(), format.data(), switches};
  }
};

// The three switches on, as a code editor sets them.
constexpr ArrangeSwitchSet AllSwitches{true, true, true};

void Keystroke(benchmark::State& state) {
  const std::u16string original = document_rtf(static_cast<std::size_t>(state.range(0)));
  const auto strategy = static_cast<ArrangeStrategy>(state.range(1));
  static const Table table;
  testing::FakeBox box;
  box.log_calls = false;
  unsigned long activity = 0;
  for (auto _ : state) {
    state.PauseTiming();
    box.rtf = original;  // every pass inserts its fragments again: start from the same text
    state.ResumeTiming();
    box.rtf.insert(box.rtf.size() - 1, u"x");
    run_arrangement(box, table.view(), strategy, &activity);
  }
  state.counters["rtf_chars"] = static_cast<double>(original.size());
}
BENCHMARK(Keystroke)
    ->ArgsProduct({{100 << 10, 1 << 20},
                   {static_cast<int>(ArrangeStrategy::Prefiltered),
                    static_cast<int>(ArrangeStrategy::Straightforward)}})
    ->ArgNames({"bytes", "prefiltered"})
    ->Unit(benchmark::kMillisecond);

// The floor that the box seam sets: the same keystroke with 1024 words none of which
// occur, so the pass does nothing but its box calls (1024 RTF reads and writes).
void KeystrokeNoWordOccurs(benchmark::State& state) {
  const std::u16string original = document_rtf(static_cast<std::size_t>(state.range(0)));
  static const Table table = [] {
    Table t;
    for (unsigned i = 1; i <= 60; ++i) {
      t.text[i] = u"absent" + word(i);
      t.format[i] = u"\\b " + t.text[i];
    }
    return t;
  }();
  testing::FakeBox box;
  box.log_calls = false;
  box.rtf = original;
  unsigned long activity = 0;
  for (auto _ : state) {
    box.rtf.insert(box.rtf.size() - 1, u"x");
    run_arrangement(box, table.view(), ArrangeStrategy::Prefiltered, &activity);
  }
}
BENCHMARK(KeystrokeNoWordOccurs)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

#if SCRIVORA_BENCH_REAL_BOX
// Document sizes on the real box, up to the 10 MB that an editor must open and keep fast.
constexpr int RealBoxBytes[] = {100 << 10, 1 << 20, 10 << 20};

// The same keystroke on the real rich text box: the character typed at the end through
// the selection, then the pass. The box writes its own RTF, so repeated passes do not
// pile up control words and the document needs no reset between keystrokes.
void keystroke_real_box(benchmark::State& state, ArrangeSwitchSet switches) {
  const auto strategy = static_cast<ArrangeStrategy>(state.range(1));
  static const Table table;
  auto box = adapters::make_rich_text_box();
  box->set_TextRTF(document_rtf(static_cast<std::size_t>(state.range(0))));
  unsigned long activity = 0;
  run_arrangement(*box, table.view(switches), strategy, &activity);
  for (auto _ : state) {
    box->set_SelStart(1 << 30);
    box->set_SelText(u"x");
    run_arrangement(*box, table.view(switches), strategy, &activity);
  }
  state.counters["rtf_chars"] = static_cast<double>(box->TextRTF().size());
}
void KeystrokeRealBox(benchmark::State& state) {
  keystroke_real_box(state, {});
}
// The same with whole words, formatting limited to the word and the case as typed.
void KeystrokeRealBoxSwitches(benchmark::State& state) {
  keystroke_real_box(state, AllSwitches);
}
BENCHMARK(KeystrokeRealBox)
    ->ArgsProduct({{std::begin(RealBoxBytes), std::end(RealBoxBytes)},
                   {static_cast<int>(ArrangeStrategy::Prefiltered),
                    static_cast<int>(ArrangeStrategy::Straightforward)}})
    ->ArgNames({"bytes", "prefiltered"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeRealBoxSwitches)
    ->ArgsProduct({{std::begin(RealBoxBytes), std::end(RealBoxBytes)},
                   {static_cast<int>(ArrangeStrategy::Prefiltered),
                    static_cast<int>(ArrangeStrategy::Straightforward)}})
    ->ArgNames({"bytes", "prefiltered"})
    ->Unit(benchmark::kMillisecond);
// Keystroke latency against document size for tables of 0, 64 and 1024 words on the real
// box, about one word in 17 of the table occurring in the document (0, 4 and 61 words
// change it), the prefiltered pass next to the straightforward one.
struct SizedTable {
  std::vector<std::u16string> text{u""}, format{u""};
  explicit SizedTable(unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      const std::u16string w = i % 17 == 0 ? word(i / 17 * 6) : u"k" + word(i) + u"z";
      text.push_back(w);
      format.push_back((i % 2 ? u"\\b\\cf1 " : u"\\i ") + w);
    }
  }
  ArrangeTable view(ArrangeSwitchSet switches) const {
    return {-1, static_cast<LONG>(text.size() - 1), 255, text.data(), format.data(), switches};
  }
};

void keystroke_table(benchmark::State& state, ArrangeSwitchSet switches) {
  const auto words = static_cast<unsigned>(state.range(1));
  const auto strategy = static_cast<ArrangeStrategy>(state.range(2));
  const SizedTable table(words);
  auto box = adapters::make_rich_text_box();
  box->set_TextRTF(document_rtf(static_cast<std::size_t>(state.range(0))));
  unsigned long activity = 0;
  run_arrangement(*box, table.view(switches), strategy, &activity);
  for (auto _ : state) {
    box->set_SelStart(1 << 30);
    box->set_SelText(u"x");
    run_arrangement(*box, table.view(switches), strategy, &activity);
  }
  state.counters["rtf_chars"] = static_cast<double>(box->TextRTF().size());
}
void KeystrokeTable(benchmark::State& state) {
  keystroke_table(state, {});
}
void KeystrokeTableSwitches(benchmark::State& state) {
  keystroke_table(state, AllSwitches);
}
// Document sizes, table sizes and both strategies.
void table_args(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{10 << 10, 100 << 10, 1 << 20, 10 << 20},
                  {0, 64, 1024},
                  {static_cast<int>(ArrangeStrategy::Prefiltered),
                   static_cast<int>(ArrangeStrategy::Straightforward)}})
      ->ArgNames({"bytes", "words", "prefiltered"})
      ->Unit(benchmark::kMillisecond);
}
BENCHMARK(KeystrokeTable)->Apply(table_args);
BENCHMARK(KeystrokeTableSwitches)->Apply(table_args);

// The first pass over a whole document, as when ArrangeWords is switched on or the text is
// set or loaded: a box that holds the document unarranged, then one pass with 1024 words
// (about 60 occur), without and with the three switches. `strategy` is the
// ArrangeStrategy's value; the incremental one starts from an empty memory.
void FirstPass(benchmark::State& state) {
  const std::u16string rtf = document_rtf(static_cast<std::size_t>(state.range(0)));
  const auto strategy = static_cast<ArrangeStrategy>(state.range(1));
  const ArrangeSwitchSet switches = state.range(2) ? AllSwitches : ArrangeSwitchSet{};
  static const Table table;
  unsigned long activity = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto box = adapters::make_rich_text_box();
    box->set_TextRTF(rtf);
    ArrangeMemory memory;
    state.ResumeTiming();
    run_arrangement(*box, table.view(switches), strategy, &activity, &memory);
    state.PauseTiming();
    box.reset();
    state.ResumeTiming();
  }
  state.counters["rtf_chars"] = static_cast<double>(rtf.size());
}
BENCHMARK(FirstPass)
    ->ArgsProduct({{std::begin(RealBoxBytes), std::end(RealBoxBytes)},
                   {static_cast<int>(ArrangeStrategy::Incremental),
                    static_cast<int>(ArrangeStrategy::Prefiltered),
                    static_cast<int>(ArrangeStrategy::Straightforward)},
                   {0, 1}})
    ->ArgNames({"bytes", "strategy", "switches"})
    ->Unit(benchmark::kMillisecond);

// A character typed in the middle of the document, then the pass, the strategy's memory
// kept from one keystroke to the next as the control keeps it; 0 and 1024 words. With
// pass_only the edit itself (the box's insertion) is left out of the timing; with switches
// the three are on, as a code editor sets them.
void KeystrokeIncremental(benchmark::State& state) {
  const auto words = static_cast<unsigned>(state.range(1));
  const bool pass_only = state.range(2) != 0;
  const ArrangeSwitchSet switches =
      state.range(3) != 0 ? ArrangeSwitchSet{true, true, true} : ArrangeSwitchSet{};
  const SizedTable table(words);
  auto box = adapters::make_rich_text_box();
  box->set_TextRTF(document_rtf(static_cast<std::size_t>(state.range(0))));
  unsigned long activity = 0;
  ArrangeMemory memory;
  run_arrangement(*box, table.view(switches), ArrangeStrategy::Incremental, &activity, &memory);
  const LONG middle = static_cast<LONG>(box->Text().size() / 2);
  for (auto _ : state) {
    if (pass_only) state.PauseTiming();
    box->set_SelStart(middle);
    box->set_SelText(u"x");
    if (pass_only) state.ResumeTiming();
    run_arrangement(*box, table.view(switches), ArrangeStrategy::Incremental, &activity, &memory);
  }
  state.counters["text_chars"] = static_cast<double>(box->Text().size());
  state.counters["simulated"] = static_cast<double>(memory.simulated);
}
BENCHMARK(KeystrokeIncremental)
    ->ArgsProduct({{100 << 10, 1 << 20, 10 << 20}, {0, 1024}, {0, 1}, {0, 1}})
    ->ArgNames({"bytes", "words", "pass_only", "switches"})
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace scrivora

BENCHMARK_MAIN();
