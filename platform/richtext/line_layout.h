// Line layout: where each line of the document starts and where its characters sit,
// in twips. Without a wrap width every paragraph is one line; with one, paragraphs
// wrap at spaces (or anywhere in a word longer than the line). GetLineFromChar,
// hit testing, caret movement by line and printing all use this one layout.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/richtext/char_format.h"
#include "platform/richtext/document.h"

namespace richtext {

// Character widths for layout. The default approximates a proportional font; a view
// supplies one that measures with its toolkit.
class Measurer {
 public:
  virtual ~Measurer() = default;
  virtual int advance_twips(char16_t c, const CharFormat& format, const BaseFont& base) const;
  virtual int line_height_twips(const CharFormat& format, const BaseFont& base) const;
};

struct Line {
  std::int32_t start = 0;  // first position
  std::int32_t end = 0;    // position after its last character, before any CR LF
  int y = 0;               // top, twips
  int height = 0;          // twips
  int x = 0;               // left edge of the first character, twips
};

class LineLayout {
 public:
  // wrap_width 0: no wrapping.
  void lay_out(const Document& doc, const BaseFont& base, const Measurer& measure, int wrap_width,
               int bullet_indent);

  const std::vector<Line>& lines() const { return lines_; }
  // The line holding pos; at or past the end, the last line.
  std::int32_t line_from_char(std::int32_t pos) const;
  // The position nearest to (x, y).
  std::int32_t hit_test(const Document& doc, const BaseFont& base, const Measurer& measure, int x,
                        int y) const;
  // The x of the caret before pos, on its line.
  int x_of(const Document& doc, const BaseFont& base, const Measurer& measure,
           std::int32_t pos) const;

 private:
  std::vector<Line> lines_;
};

}  // namespace richtext
