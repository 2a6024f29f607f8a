// Which characters of an RTF string are document text: those the RTF reader itself takes
// into the document's text as they stand (not a control word, its parameter or
// delimiter, not a control symbol or escape, not a \uN fallback character, not a brace
// or raw line break, and in no destination the reader does not read as text). The map
// comes from the reader's own tokenizer and control-word table, so the two never
// disagree. The arrangement pass matches words only there, so the markup is never changed
// by a replacement.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scrivora {

// A maximal run [begin, end) of document-text characters in the RTF string.
struct TextRun {
  std::size_t begin;
  std::size_t end;
};

enum class DecodeText { No, Yes };

struct RtfTextMap {
  std::vector<TextRun> runs;  // in order, disjoint, never empty
  // With DecodeText::Yes: the document text as the reader reads it (escapes, \uN
  // characters and character control words decoded in between the runs).
  std::u16string text;
  // With DecodeText::Yes: where each run's first character is in `text` (one per run).
  std::vector<std::size_t> text_at;
};

RtfTextMap map_rtf_text(std::u16string_view rtf, DecodeText decode);

}  // namespace scrivora
