// Fuzzes the RTF reader: any bytes must give a document whose invariants hold, reading
// the text only must give the document's text (also when the stretches of input taken as
// they stand are recorded, which must be in order and stand in the text where they say),
// and the writer's output of the document must read back to the same text and formatting.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  richtext::BaseFont base;
  richtext::Document doc = richtext::read_rtf(bytes, base);
  // Runs cover the text in order; one paragraph format per paragraph.
  const auto& runs = doc.runs();
  if (runs.empty() || runs[0].start != 0) std::abort();
  for (std::size_t i = 1; i < runs.size(); ++i)
    if (runs[i].start <= runs[i - 1].start || runs[i].start >= doc.size()) std::abort();
  if (doc.paras().size() != doc.para_starts().size()) std::abort();
  if (richtext::read_rtf_text(bytes) != doc.text()) std::abort();
  std::vector<richtext::RtfTextSpan> spans, spans_alone;
  const std::u16string text = richtext::read_rtf_text(bytes, spans);
  if (text != doc.text()) std::abort();
  std::size_t after = 0;
  for (const richtext::RtfTextSpan& s : spans) {
    if (s.begin < after || s.end <= s.begin || s.end > size ||
        s.text + (s.end - s.begin) > text.size())
      std::abort();
    for (std::size_t i = s.begin; i < s.end; ++i)
      if (text[s.text + (i - s.begin)] != static_cast<unsigned char>(bytes[i])) std::abort();
    after = s.end + 1;
  }
  richtext::read_rtf_text_spans(bytes, spans_alone);
  if (spans_alone.size() != spans.size()) std::abort();
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (spans_alone[i].begin != spans[i].begin || spans_alone[i].end != spans[i].end) std::abort();
  std::string rtf = richtext::write_rtf(doc, {base, std::nullopt});
  richtext::Document again = richtext::read_rtf(std::string_view(rtf), base);
  if (again.text() != doc.text()) std::abort();
  if (!again.same_as(doc, base)) std::abort();
  if (richtext::write_rtf(again, {base, std::nullopt}) != rtf) std::abort();
  return 0;
}
