// RTF read and write throughput (bytes of RTF per second) on generated documents of
// about 100 KB, 1 MB and 10 MB: prose with character and paragraph formatting, and
// source code in a fixed-width font; and reading their text only.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>

#include "platform/richtext/code_page.h"
#include "platform/richtext/document.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace {

using richtext::BaseFont;
using richtext::CharFormat;
using richtext::Document;

enum class Kind { Prose, Code };

Document generate(Kind kind, std::size_t target_bytes) {
  static const char16_t* words[] = {u"the",    u"quick", u"brown", u"fox",  u"jumps",
                                    u"over",   u"lazy",  u"dog",   u"café", u"naïve",
                                    u"résumé", u"and",   u"then",  u"Жук",  u"{braces}"};
  static const char16_t* code[] = {u"if (x) {",
                                   u"  return y;",
                                   u"}",
                                   u"for (int i = 0; i < n; ++i)",
                                   u"  total += a[i] * b[i];",
                                   u"// a comment about \\paths"};
  std::mt19937 rng(42);
  Document doc;
  CharFormat plain;
  CharFormat mono;
  mono.font_name = u"Courier New";
  std::size_t approx = 0;
  while (approx < target_bytes) {
    if (kind == Kind::Code) {
      std::u16string line = code[rng() % 6];
      doc.append(line, mono);
      doc.end_paragraph({}, mono);
      approx += line.size() + 8;
      continue;
    }
    std::u16string sentence;
    for (int w = 0; w < 12; ++w) {
      CharFormat f = plain;
      unsigned r = rng() % 10;
      f.bold = r == 0;
      f.italic = r == 1;
      if (r == 2) f.color = 0x0000FF;
      std::u16string word = std::u16string(words[rng() % 15]) + u" ";
      doc.append(word, f);
      approx += word.size() + (r < 3 ? 8 : 0);
    }
    richtext::ParaFormat para;
    para.alignment = rng() % 4 == 0 ? richtext::Alignment::Center : richtext::Alignment::Left;
    doc.end_paragraph(para, plain);
  }
  doc.normalise();
  return doc;
}

const Document& document(Kind kind, std::size_t size) {
  static std::map<std::pair<Kind, std::size_t>, Document> cache;
  auto key = std::make_pair(kind, size);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, generate(kind, size)).first;
  return it->second;
}

void BM_Write(benchmark::State& state, Kind kind) {
  const Document& doc = document(kind, static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string rtf = richtext::write_rtf(doc, {BaseFont{}, std::nullopt});
    bytes = rtf.size();
    benchmark::DoNotOptimize(rtf);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

// TextRTF of a document that has just changed: the box writes its RTF as UTF-16 for the
// cache. Only the read is timed; the change (one character typed at the end, then taken
// away again) is not.
void BM_TextRtf(benchmark::State& state, Kind kind) {
  richtext::RichTextBox box;
  box.load_bytes(richtext::write_rtf(document(kind, static_cast<std::size_t>(state.range(0))), {}),
                 richtext::FileRtf);
  const auto end = static_cast<ole::LONG>(box.document().size());
  std::size_t chars = 0;
  bool typed = false;
  for (auto _ : state) {
    state.PauseTiming();
    box.set_SelStart(end);
    box.set_SelLength(typed ? 1 : 0);
    box.set_SelText(typed ? u"" : u"x");
    typed = !typed;
    state.ResumeTiming();
    auto rtf = box.TextRTF_shared();
    chars = rtf->size();
    benchmark::DoNotOptimize(rtf);
  }
  state.SetBytesProcessed(static_cast<int64_t>(chars) * state.iterations());
}

void BM_Read(benchmark::State& state, Kind kind) {
  std::string rtf =
      richtext::write_rtf(document(kind, static_cast<std::size_t>(state.range(0))), {});
  for (auto _ : state) {
    Document doc = richtext::read_rtf(std::string_view(rtf), BaseFont{});
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(rtf.size()) * state.iterations());
}

// Reading text only, as the converter does: the same document's text, without its runs
// and paragraph formats.
void BM_ReadText(benchmark::State& state, Kind kind) {
  std::string rtf =
      richtext::write_rtf(document(kind, static_cast<std::size_t>(state.range(0))), {});
  for (auto _ : state) {
    std::size_t units = 0;
    richtext::read_rtf_text(rtf, [&](std::u16string_view piece) { units += piece.size(); });
    benchmark::DoNotOptimize(units);
  }
  state.SetBytesProcessed(static_cast<int64_t>(rtf.size()) * state.iterations());
}

// The text's UTF-8, as the converter writes it, into a buffer used again (bytes here are
// UTF-16 units of text).
void BM_EncodeUtf8(benchmark::State& state, Kind kind) {
  const std::u16string text = richtext::read_rtf_text(
      richtext::write_rtf(document(kind, static_cast<std::size_t>(state.range(0))), {}));
  std::string out;
  for (auto _ : state) {
    std::size_t bytes = richtext::put_utf8(text, out, 0);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}

BENCHMARK_CAPTURE(BM_Read, prose, Kind::Prose)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, code, Kind::Code)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadText, prose, Kind::Prose)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadText, code, Kind::Code)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, prose, Kind::Prose)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, code, Kind::Code)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
// Bytes here are RTF characters (each one UTF-16 unit), as in BM_Write.
BENCHMARK_CAPTURE(BM_TextRtf, prose, Kind::Prose)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextRtf, code, Kind::Code)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeUtf8, prose, Kind::Prose)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EncodeUtf8, code, Kind::Code)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
