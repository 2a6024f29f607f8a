// Speed of the caret location and of ReplaceAll on large documents (fake box: the figures
// are the control's own work plus the copies the box seam makes).
#include <benchmark/benchmark.h>

#include <string>

#include "caret/string_replace.h"
#include "tests/support/test_control.h"

namespace scrivora {
namespace {

// About `chars` characters of lines of 60 to 80 characters, with CR LF breaks.
std::u16string document(std::size_t chars) {
  std::u16string text;
  text.reserve(chars + 100);
  unsigned seed = 1;
  while (text.size() < chars) {
    seed = seed * 1103515245 + 12345;
    const std::size_t line = 60 + (seed >> 16) % 21;
    for (std::size_t i = 0; i < line; ++i)
      text += (i % 7 == 6) ? u' ' : static_cast<char16_t>(u'a' + (i * 5 + line) % 26);
    text += u"\r\n";
  }
  return text;
}

void SetCursorLocationLastLine(benchmark::State& state) {
  testing::TestControl t;
  t.box->log_calls = false;
  t.box->text_changes_only_through_box = true;
  t.box->text = document(1 << 20);
  LONG end = static_cast<LONG>(t.box->text.size());
  const LONG last = t.box->line_of(end);
  for (auto _ : state) {
    LONG column = 10, line = last;
    t.control->SetCursorLocation(column, line);
    benchmark::DoNotOptimize(t.box->sel_start);
  }
  state.counters["sel_start"] = t.box->sel_start;
}
BENCHMARK(SetCursorLocationLastLine)->Unit(benchmark::kMicrosecond);

// The replacement helper alone on 10 M characters; bytes count one per character.
void ReplaceAllHelper(benchmark::State& state) {
  const std::u16string text = document(10 << 20);
  const LONG mode = static_cast<LONG>(state.range(0));
  // A word of the text: it recurs on every line of the same length, about one in 21.
  const std::u16string find = text.substr(2, 4);
  std::size_t replaced = 0;
  for (auto _ : state) {
    std::u16string out = replace_all(text, find, u"XY", mode);
    replaced = text.size() - out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["shrunk_by"] = static_cast<double>(replaced);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ReplaceAllHelper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ReplaceAll through the control: the box's Text read and written back as well.
void ReplaceAllControl(benchmark::State& state) {
  testing::TestControl t;
  t.box->log_calls = false;
  const std::u16string text = document(10 << 20);
  LONG mode = static_cast<LONG>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    t.box->text = text;
    state.ResumeTiming();
    std::u16string look_for = text.substr(2, 4), with = u"XY";
    t.control->ReplaceAll(look_for, with, mode);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ReplaceAllControl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scrivora

BENCHMARK_MAIN();
