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
//
// The lines are kept in blocks of a few hundred, each block's positions and tops relative
// to its first line, with the blocks' lengths, heights and line counts in Fenwick trees:
// an edit lays out its paragraphs, rewrites the one or few blocks that held them and
// updates the trees in O(log n), so the lines after it move without being touched. The
// line holding a position, the line at a height and the i-th line are found in O(log n).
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
    // The advances of the 128 ASCII characters, when the face keeps them in a table
    // (layout reads them without a call).
    virtual const int* ascii_advances() const { return nullptr; }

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

// Sums over a sequence that changes one element at a time (a Fenwick tree).
template <typename T>
class PrefixSums {
 public:
  void assign(const std::vector<T>& values) {
    tree_.assign(values.size() + 1, T{});
    for (std::size_t i = 0; i < values.size(); ++i) {
      tree_[i + 1] += values[i];
      const std::size_t up = (i + 1) + ((i + 1) & (~(i + 1) + 1));
      if (up < tree_.size()) tree_[up] += tree_[i + 1];
    }
  }
  std::size_t size() const { return tree_.empty() ? 0 : tree_.size() - 1; }
  void add(std::size_t i, T delta) {
    for (++i; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
  }
  // The sum of the first i elements.
  T prefix(std::size_t i) const {
    T sum{};
    for (; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  // The largest m whose prefix(m) <= target (the elements being at least 0).
  std::size_t count_within(T target) const {
    std::size_t m = 0;
    std::size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (m + step < tree_.size() && tree_[m + step] <= target) {
        m += step;
        target -= tree_[m];
      }
    }
    return m;
  }

 private:
  std::vector<T> tree_;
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

  // How many lines there are, line i (the nearest line for an i outside), and the height
  // of them all (twips).
  std::int32_t line_count() const { return count_; }
  Line line(std::int32_t i) const;
  int height() const;
  // A copy of every line, in order (for printing and tests; views ask for the lines
  // they show).
  std::vector<Line> lines() const;
  // The line holding pos; at or past the end, the last line.
  std::int32_t line_from_char(std::int32_t pos) const;
  // The last line whose top is at or above y (the first line for a y above it).
  std::int32_t line_at_y(std::int64_t y) const;
  // What the layouts since the last take_damage() drew anew, as tops in twips: the lines
  // in [top, bottom) changed, and none outside (bottom is MaxY when the lines after them
  // moved, or after a full layout). Empty (top >= bottom) when nothing changed.
  struct Damage {
    int top = 0;
    int bottom = 0;
  };
  Damage take_damage() { return std::exchange(damage_, Damage{}); }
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
  // Lines in blocks: positions and tops relative to the block's first line.
  struct Block {
    std::vector<Line> lines;
  };
  std::size_t block_of_line(std::int32_t i) const { return counts_.count_within(i); }
  // The blocks [k1, k2] become blocks cut from `lines` (absolute, in order), the blocks
  // after them starting `next_base` positions in (their first line's start).
  void replace_blocks(std::size_t k1, std::size_t k2, const std::vector<Line>& lines,
                      std::int64_t next_base);
  void rebuild_sums();

  std::vector<Block> blocks_;
  std::vector<std::int64_t> block_chars_;  // from a block's first line to the next block's
  std::vector<std::int64_t> block_heights_;
  std::vector<std::int32_t> block_counts_;
  PrefixSums<std::int64_t> chars_, heights_;
  PrefixSums<std::int32_t> counts_;
  std::int32_t count_ = 0;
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
