// Reading RTF into a document. The reader accepts any bytes: deep nesting, huge or
// out-of-range parameters, truncated input, NUL bytes and unknown code pages all
// still give a document, never a crash or an allocation that the input size does
// not bound.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/richtext/char_format.h"
#include "platform/richtext/document.h"

namespace richtext {

// Whether text is RTF (starts with "{\rtf"); other text is plain.
bool is_rtf(std::string_view bytes);
bool is_rtf(std::u16string_view text);

// Reads RTF bytes. Runs in the base font's face (or size) are stored as "no font of
// their own", so they follow later changes of the base font.
Document read_rtf(std::string_view bytes, const BaseFont& base);
// The text read_rtf(bytes, base) gives the document, without building its runs and
// paragraph formats; the second form hands it to `sink` in pieces, in order, none of
// which ends inside a surrogate pair.
std::u16string read_rtf_text(std::string_view bytes);
void read_rtf_text(std::string_view bytes, const std::function<void(std::u16string_view)>& sink);
// A stretch of the input whose bytes go into the document's text as they stand: plain
// text, not a control word, escape, \u fallback, brace or line break, and in no
// destination that the reader does not read as text. Other tools that change the text
// of RTF in place (and must leave its markup alone) change it only there.
struct RtfTextSpan {
  std::size_t begin;  // [begin, end) in the input
  std::size_t end;
  std::size_t text;  // where its first character is in the text
};
// read_rtf_text(bytes), with the spans of the input it takes as they stand (in order,
// disjoint, never empty, none adjacent to the next).
std::u16string read_rtf_text(std::string_view bytes, std::vector<RtfTextSpan>& spans);
// The spans alone, without the text (their `text` offsets are not kept).
void read_rtf_text_spans(std::string_view bytes, std::vector<RtfTextSpan>& spans);
// Reads RTF held as UTF-16 (TextRTF, SelRTF); characters above U+007F stand for
// themselves.
Document read_rtf(std::u16string_view text, const BaseFont& base);

struct RtfMarks;
// RTF that a writer made of `doc`, with the marks it recorded (rtf_marks.h).
struct RtfPrevious {
  std::u16string_view rtf;
  const Document& doc;
  const RtfMarks& marks;
};
// The same as read_rtf(text, base), reading only what differs from `previous`: a string
// that repeats most of the previous RTF reads in the time of its differences.
Document read_rtf(std::u16string_view text, const BaseFont& base, const RtfPrevious& previous);
// Whether read_rtf(text, base) gives `previous.doc` back, as Document::same_as sees it,
// found without building a document where the RTF repeats. False when it may not.
bool rtf_reads_as(std::u16string_view text, const BaseFont& base, const RtfPrevious& previous);

}  // namespace richtext
