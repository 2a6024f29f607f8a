// Speed of the box's searches, files and caret column on a 10 MB document: Find and
// FindNext through the control, LoadFile and SaveFile of RTF and text, GetCursorColumn
// with the caret at the end of a long document, and the caret keys and a click there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "adapters/box_adapter.h"
#include "platform/ole/bstr.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/support/test_control.h"

namespace scrivora {
namespace {

// About `chars` characters of prose: words over a vocabulary of 400, lines of 12 words,
// "needle" once in every 100,000 characters.
std::u16string prose(std::size_t chars) {
  std::u16string text;
  text.reserve(chars + 100);
  unsigned seed = 3;
  std::size_t n = 0, next_needle = 100'000;
  while (text.size() < chars) {
    seed = seed * 1103515245 + 12345;
    for (unsigned v = (seed >> 16) % 400 + 1; v; v /= 26)
      text += static_cast<char16_t>(u'a' + v % 26);
    if (text.size() >= next_needle) {
      text += u" needle";
      next_needle += 100'000;
    }
    text += (++n % 12 == 0) ? u"\r\n" : u" ";
  }
  return text;
}

// The control on the real box, holding the document.
struct RealControl {
  testing::RecordingSite site;
  std::unique_ptr<Scrivora> control;
  Box* box = nullptr;
  explicit RealControl(const std::u16string& text) {
    auto real = adapters::make_rich_text_box();
    box = real.get();
    control =
        std::make_unique<Scrivora>(std::move(real), std::make_unique<testing::IdleDialog>(), site);
    box->set_Text(text);
  }
};

const std::u16string& ten_mb() {
  static const std::u16string text = prose(10 << 20);
  return text;
}

// Find of the first "needle", then FindNext over every later one to the end (about 100).
void FindAndFindNext(benchmark::State& state) {
  RealControl c(ten_mb());
  LONG found = 0;
  for (auto _ : state) {
    std::u16string look_for = u"needle";
    LONG options = 0;
    c.control->Find(look_for, options);
    found = 1;
    for (LONG last = c.box->SelStart();; ++found) {
      c.control->FindNext();
      const LONG now = c.box->SelStart();
      if (now <= last) break;
      last = now;
    }
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ten_mb().size() * 2));
}
BENCHMARK(FindAndFindNext)->Unit(benchmark::kMillisecond);

// One Find of a word that is not there: the whole document searched.
void FindAbsent(benchmark::State& state) {
  RealControl c(ten_mb());
  const LONG options = static_cast<LONG>(state.range(0));
  for (auto _ : state) {
    std::u16string look_for = u"haystack";
    LONG o = options;
    c.control->Find(look_for, o);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ten_mb().size() * 2));
}
BENCHMARK(FindAbsent)->Arg(0)->Arg(4)->ArgName("options")->Unit(benchmark::kMillisecond);

std::u16string temp_path(const char* name) {
  std::string p = "/tmp/scrivora-box-bench-" + std::to_string(::getpid()) + name;
  return std::u16string(p.begin(), p.end());
}

// SaveFile, then LoadFile of the same file, as RTF (0) and as text (1).
void SaveFile(benchmark::State& state) {
  const LONG type = static_cast<LONG>(state.range(0));
  richtext::RichTextBox box;
  box.set_Text(ten_mb());
  const std::u16string path = temp_path(type == richtext::FileRtf ? ".rtf" : ".txt");
  for (auto _ : state) box.SaveFile(path, type);
  std::remove(std::string(path.begin(), path.end()).c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ten_mb().size()));
}
BENCHMARK(SaveFile)->Arg(0)->Arg(1)->ArgName("type")->Unit(benchmark::kMillisecond);

void LoadFile(benchmark::State& state) {
  const LONG type = static_cast<LONG>(state.range(0));
  const std::u16string path = temp_path(type == richtext::FileRtf ? ".rtf" : ".txt");
  {
    richtext::RichTextBox writer;
    writer.set_Text(ten_mb());
    writer.SaveFile(path, type);
  }
  richtext::RichTextBox box;
  for (auto _ : state) {
    // Loading what the box holds already changes nothing: empty it between loads.
    state.PauseTiming();
    box.set_Text(u"");
    state.ResumeTiming();
    box.LoadFile(path, type);
  }
  std::remove(std::string(path.begin(), path.end()).c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ten_mb().size()));
}
BENCHMARK(LoadFile)->Arg(0)->Arg(1)->ArgName("type")->Unit(benchmark::kMillisecond);

// GetCursorColumn with the caret at the end of the document, and halfway through it.
void GetCursorColumn(benchmark::State& state) {
  RealControl c(ten_mb());
  c.box->set_SelStart(
      static_cast<LONG>(ten_mb().size() * static_cast<std::size_t>(state.range(0)) / 100));
  LONG column = 0;
  for (auto _ : state) {
    column = c.control->GetCursorColumn();
    benchmark::DoNotOptimize(column);
  }
  state.counters["column"] = column;
}
BENCHMARK(GetCursorColumn)->Arg(50)->Arg(100)->ArgName("percent")->Unit(benchmark::kMicrosecond);

// Caret keys and a click on the laid-out 10 MB document (the layout is made once, as a
// view has it; moving the caret does not lay out again): Ctrl+End from the start, Page
// Down from near the end, and a click on the last line.
void CaretKeysOnALargeDocument(benchmark::State& state) {
  richtext::RichTextBox box;
  box.set_Text(ten_mb());
  box.set_page_height(30 * 240);
  const auto& lines = box.layout().lines();
  const float last_y = static_cast<float>(lines.back().y + 10);
  const LONG near_end = static_cast<LONG>(ten_mb().size() - 2000);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        box.set_SelStart(0);
        box.key_down(richtext::keys::End, richtext::CtrlMask);
        break;
      case 1:
        box.set_SelStart(near_end);
        box.key_down(richtext::keys::PageDown, 0);
        break;
      default:
        box.mouse_down(1, 0, 500, last_y);
        box.mouse_up(1, 0, 500, last_y);
        break;
    }
    benchmark::DoNotOptimize(box.caret());
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(CaretKeysOnALargeDocument)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("ctrl_end_page_down_click")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace scrivora

BENCHMARK_MAIN();
