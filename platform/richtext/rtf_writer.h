// Writing a document as RTF: a \ansi\ansicpg1252 header, the font table (entry 0 is
// the base font), the colour table, then paragraphs closed with \par, one control
// word per change of formatting, and every non-ASCII character as \uN with a "?"
// fallback, so no text depends on a font's charset.
#pragma once

#include <optional>
#include <string>

#include "platform/richtext/char_format.h"
#include "platform/richtext/document.h"

namespace richtext {

struct RtfMarks;

struct RtfWriteOptions {
  BaseFont base;
  // Entry 1 of the colour table when set: the colour most recently given to the
  // selection, so that "\cf1" in RTF written back names it.
  std::optional<Rgb> first_color;
  // When set, filled with where each paragraph starts in the output and what a reader
  // holds there (see rtf_marks.h).
  RtfMarks* marks = nullptr;
};

// Whether a reader gives back exactly `f`, apart from its colour, for a run the writer
// writes in it: `base_half_points` is the base font's size in half points and
// `table_charset` the character set the font table names for the run's font.
bool run_format_reads_back(const CharFormat& f, const BaseFont& base, int base_half_points,
                           int table_charset);
// Whether a reader gives back exactly the indents and tabs of `p` as the writer writes
// them (its list words apart).
bool para_format_reads_back(const ParaFormat& p);

std::string write_rtf(const Document& doc, const RtfWriteOptions& options);
// The same output, each byte as one UTF-16 unit (TextRTF and SelRTF), written directly.
// `buffer` is storage to write into, its contents dropped: the string a previous call
// returned, so that its memory is used again.
std::u16string write_rtf_utf16(const Document& doc, const RtfWriteOptions& options,
                               std::u16string buffer = {});

}  // namespace richtext
