// Fuzzes the RTF reader: any bytes must give a document whose invariants hold, reading
// the text only must give the document's text, and the writer's output of the document
// must read back to the same text and formatting.
#include <cstdint>
#include <cstdlib>
#include <string_view>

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
  std::string rtf = richtext::write_rtf(doc, {base, std::nullopt});
  richtext::Document again = richtext::read_rtf(std::string_view(rtf), base);
  if (again.text() != doc.text()) std::abort();
  if (!again.same_as(doc, base)) std::abort();
  if (richtext::write_rtf(again, {base, std::nullopt}) != rtf) std::abort();
  return 0;
}
