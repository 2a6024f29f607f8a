// Fuzzes reading RTF again against the RTF the writer made of the previous document. The
// input up to the first 0xFF byte is RTF, read into the previous document; the rest is an
// edit script applied to what the writer made of it (three bytes an edit: where, what,
// how much). Reading the edited RTF with the writer's marks must give exactly what a full
// read gives, and a string taken as unchanged must read as the previous document. The
// writer's output reads back with the same anchors.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/richtext/rtf_marks.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace {

constexpr std::u16string_view kPieces[] = {
    u"\\b ",     u"\\b0 ",   u"\\i ",   u"\\cf1 ",   u"\\fs30 ", u"\\f1 ",
    u"\\plain ", u"\\pard ", u"\\par ", u"{",        u"}",       u"\\u233?",
    u"\\'e9",    u"\\uc0 ",  u"\\v ",   u"\\deff1 ", u"\\tab ",  u"\\cell ",
    u"\\row ",   u"\\u13?",  u"\\qc ",  u"\\li720 ", u"\\up3 ",  u"\\b\\cf1 "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = std::min(input.find('\xFF'), input.size());
  const richtext::BaseFont base;
  const richtext::Document doc = richtext::read_rtf(input.substr(0, split), base);
  richtext::RtfMarks marks;
  const std::string written = richtext::write_rtf(doc, {base, richtext::Rgb{0xFF}, &marks});
  const std::u16string rtf(written.begin(), written.end());
  std::u16string edited = rtf;
  const std::string_view script = split < input.size() ? input.substr(split + 1) : "";
  for (std::size_t i = 0; i + 3 <= script.size() && i < 3 * 64; i += 3) {
    const auto where =
        static_cast<unsigned char>(script[i]) * 256u + static_cast<unsigned char>(script[i + 1]);
    const auto what = static_cast<unsigned char>(script[i + 2]);
    const std::size_t at = edited.empty() ? 0 : where % (edited.size() + 1);
    if (what < 24)
      edited.insert(at, kPieces[what]);
    else if (what < 64)
      edited.erase(at, what % 8);
    else if (what < 128 && at < edited.size())
      edited[at] = static_cast<char16_t>(what);
    else
      edited.insert(at, 1, static_cast<char16_t>(what < 250 ? what - 128 + 32 : what * 100));
  }
  // What is kept of RTF that the model does not show reads back from the writer's output
  // where it stood.
  if (!richtext::same_anchors(richtext::read_rtf(std::string_view(written), base).anchors(),
                              doc.anchors(), base.name))
    std::abort();
  const richtext::RtfPrevious previous{rtf, doc, marks};
  const richtext::Document full = richtext::read_rtf(edited, base);
  if (!(richtext::read_rtf(edited, base, previous) == full)) std::abort();
  if (richtext::rtf_reads_as(edited, base, previous) && !full.same_as(doc, base)) std::abort();
  return 0;
}
