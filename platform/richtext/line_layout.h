// Line layout: where each line of the document starts and where its characters sit,
// in twips. Without a wrap width every paragraph is one line; with one, paragraphs
// wrap at spaces (or anywhere in a word longer than the line). GetLineFromChar,
// hit testing, caret movement by line and printing all use this one layout.
//
// A paragraph's lines depend only on its own text, runs and paragraph format (and the
// width, fonts and measurer), so after an edit only the paragraphs it touched are laid
// out again: the editor notes each change of the document, and update() re-measures
// those paragraphs and moves the lines after them, giving exactly the lines a full
// layout would.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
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

  // The measurements of one look, for the characters of a run: layout asks for it once
  // a run instead of finding the look again for every character.
  class Face {
   public:
    virtual int advance_twips(char16_t c) const = 0;
    virtual int line_height_twips() const = 0;

   protected:
    ~Face() = default;
  };
  // The face of `format` over `base`, valid until the next call of face(); `format` and
  // `base` must stay as they are while it is used. By default it asks the two members
  // above.
  virtual const Face& face(const CharFormat& format, const BaseFont& base) const;

 private:
  class AskingFace final : public Face {
   public:
    int advance_twips(char16_t c) const override {
      return measurer->advance_twips(c, *format, *base);
    }
    int line_height_twips() const override { return measurer->line_height_twips(*format, *base); }
    const Measurer* measurer = nullptr;
    const CharFormat* format = nullptr;
    const BaseFont* base = nullptr;
  };
  mutable AskingFace asking_;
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
  // The document changed at pos: `removed` positions there became `inserted` new ones (a
  // change of format only has removed == inserted). Called for each change, in order,
  // with positions of the document as it was just before that change.
  void note_edit(std::int32_t pos, std::int32_t removed, std::int32_t inserted);
  // The document `before` was replaced by `after` as a whole (undo): notes the one range
  // outside of which their text, character and paragraph formats agree.
  void note_replacement(const Document& before, const Document& after);
  // Brings the lines up to date with `doc` after the noted edits: only the paragraphs
  // they touched are laid out again. Falls back to a full layout when the settings
  // differ from the last layout's or the edits do not account for the document.
  void update(const Document& doc, const BaseFont& base, const Measurer& measure, int wrap_width,
              int bullet_indent);

  const std::vector<Line>& lines() const { return lines_; }
  // What the layouts since the last take_damage() drew anew, as tops in twips: the lines
  // in [top, bottom) changed, and none outside (bottom is MaxY when the lines after them
  // moved, or after a full layout). Empty (top >= bottom) when nothing changed.
  struct Damage {
    int top = 0;
    int bottom = 0;
  };
  Damage take_damage() { return std::exchange(damage_, Damage{}); }
  // The line holding pos; at or past the end, the last line.
  std::int32_t line_from_char(std::int32_t pos) const;
  // The position nearest to (x, y).
  std::int32_t hit_test(const Document& doc, const BaseFont& base, const Measurer& measure, int x,
                        int y) const;
  // The x of the caret before pos, on its line.
  int x_of(const Document& doc, const BaseFont& base, const Measurer& measure,
           std::int32_t pos) const;
  // The same on a given line (pos at its end is after its last character even where the
  // next line starts there).
  static int x_on(const Line& line, const Document& doc, const BaseFont& base,
                  const Measurer& measure, std::int32_t pos);

 private:
  // Lays out paragraph p starting at top y, appending its lines; returns the next top.
  static int lay_out_paragraph(const Document& doc, std::size_t p, const BaseFont& base,
                               const Measurer& measure, int wrap_width, int bullet_indent, int y,
                               std::vector<Line>& out);

  void damage(int top, int bottom);

  std::vector<Line> lines_;
  Damage damage_;
  // What the lines were laid out with, and the document's size as the noted edits left
  // it.
  int wrap_width_ = 0;
  int bullet_indent_ = 0;
  std::int32_t size_ = 0;
  // The edits noted since the last layout, as one: [lo, old_hi) of the laid-out document
  // is now [lo, new_hi).
  bool pending_ = false;
  std::int32_t lo_ = 0;
  std::int32_t old_hi_ = 0;
  std::int32_t new_hi_ = 0;
};

}  // namespace richtext
