// The document-text map of an RTF string (see rtf_text_map.h): the reader reads the
// string's text and tells which stretches of the input it took as they stand.
#include "arrange/rtf_text_map.h"

#include "platform/richtext/ascii_copy.h"
#include "platform/richtext/rtf_reader.h"

namespace scrivora {

RtfTextMap map_rtf_text(std::u16string_view rtf, DecodeText decode) {
  // The reader reads bytes. A unit above U+007F is a character of plain text to it, one
  // unit for one byte: it is read as a placeholder of the same kind (a byte that is plain
  // text wherever it stands and ends no control word), so that offsets stay the same, and
  // put back into the text afterwards.
  thread_local std::string bytes;
  bytes.resize(rtf.size());
  bool all_ascii = true;
  for (std::size_t i = 0; i < rtf.size();) {
    i += richtext::narrow_ascii(rtf.data() + i, rtf.size() - i, bytes.data() + i);
    if (i == rtf.size()) break;
    bytes[i++] = '#';
    all_ascii = false;
  }
  std::vector<richtext::RtfTextSpan> spans;
  RtfTextMap map;
  if (decode == DecodeText::Yes) {
    map.text = richtext::read_rtf_text(bytes, spans);
    if (!all_ascii) {
      for (const richtext::RtfTextSpan& s : spans)
        for (std::size_t i = s.begin; i < s.end; ++i)
          if (rtf[i] >= 0x80 && s.text + (i - s.begin) < map.text.size())
            map.text[s.text + (i - s.begin)] = rtf[i];
    }
  } else {
    richtext::read_rtf_text_spans(bytes, spans);
  }
  map.runs.reserve(spans.size());
  for (const richtext::RtfTextSpan& s : spans) map.runs.push_back(TextRun{s.begin, s.end});
  if (decode == DecodeText::Yes) {
    map.text_at.reserve(spans.size());
    for (const richtext::RtfTextSpan& s : spans) map.text_at.push_back(s.text);
  }
  return map;
}

}  // namespace scrivora
