// The line layout.
#include "platform/richtext/line_layout.h"

#include <algorithm>
#include <cmath>

namespace richtext {

namespace {

constexpr int DefaultTab = 720;

// Returns the distance from x to the first stop in `para.tabs`, taken in stored order, that lies
// past x. When none does, it goes to the next multiple of DefaultTab: x = 1000 gives 440, reaching
// 1440. A tab standing exactly on a stop moves on to the next one, so x = 720 gives 720 and the
// advance is not zero.
int tab_advance(const ParaFormat& para, std::int64_t x) {
  for (int t : para.tabs)
    if (t > x) return static_cast<int>(t - x);
  return DefaultTab - static_cast<int>(x % DefaultTab);
}

}  // namespace

// An estimate from the character's class, not from a font: size times 20 twips times a width in
// ems. A bold capital at size 12 gives 12 * 20 * 0.67 * 1.06, rounded to 170. The result is at
// least 1, so a very small size still moves x forward.
int Measurer::advance_twips(char16_t c, const CharFormat& format, const BaseFont& base) const {
  float size = effective_size(format, base);
  // Average advances of a proportional face, in ems.
  float em = c == u' ' ? 0.28f : (c >= u'A' && c <= u'Z') ? 0.67f : c < 0x80 ? 0.52f : 0.6f;
  // Replaces the 0.6 chosen above for other characters past ASCII; the bold factor below still
  // applies to it.
  if (c >= 0x2E80 && c < 0xA000) em = 1.0f;  // CJK
  if (format.bold) em *= 1.06f;
  return std::max(1, static_cast<int>(std::lround(size * 20 * em)));
}

// 1.2 times the size, in twips: size 10 gives 240.
int Measurer::line_height_twips(const CharFormat& format, const BaseFont& base) const {
  return static_cast<int>(std::lround(effective_size(format, base) * 20 * 1.2f));
}

// Every call fills in and returns the same member, which keeps pointers to `format` and `base`
// rather than copies. A face obtained here therefore changes with the next call, and is used up
// before another is asked for; the format and base must outlive that use.
const Measurer::Face& Measurer::face(const CharFormat& format, const BaseFont& base) const {
  asking_.measurer = this;
  asking_.format = &format;
  asking_.base = &base;
  return asking_;
}

namespace {

// Tops stop growing near the int range; documents that long are not drawn to the end.
constexpr int MaxY = 1'000'000'000;

// Adds in 64 bits, so that the sum cannot overflow before it is cut to MaxY.
int next_top(int y, int height) {
  return static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + height, MaxY));
}

}  // namespace

// Appends the lines of paragraph `p` to `out` from top `y` and returns the top for what follows.
// Positions and tops are those of the whole document; replace_blocks makes them relative later. An
// empty paragraph still yields one line, with the height of the run found at its start.
int LineLayout::lay_out_paragraph(const Document& doc, std::size_t p, const BaseFont& base,
                                  const Measurer& measure, int wrap_width, int bullet_indent, int y,
                                  std::vector<Line>& out) {
  const auto& text = doc.text();
  const auto& starts = doc.para_starts();
  const ParaFormat& para = doc.paras()[std::min(p, doc.paras().size() - 1)];
  std::int32_t pstart = starts[p];
  // A paragraph break takes two positions, which belong to no line: with the next paragraph
  // starting at 12, this one's text ends at 10. The last paragraph has no break and runs to the
  // end of the text.
  std::int32_t pend = p + 1 < starts.size() ? starts[p + 1] - 2 : doc.size();
  int first_x = para.indent + (para.bullet ? bullet_indent : 0);
  int next_x = first_x + para.hanging;
  std::int32_t line_start = pstart;
  bool first = true;
  while (true) {
    // Assumes that the rest of the paragraph fits; `end` is moved back only if the loop below has
    // to wrap.
    Line line{line_start, pend, y, 0, first ? first_x : next_x};
    std::int64_t x = line.x;  // a long paragraph can run past the int range
    std::size_t run = doc.run_index(line_start);
    const Measurer::Face* face = &measure.face(doc.runs()[run].format, base);
    // May be null, in which case each character's advance is asked of the face instead.
    const int* ascii = face->ascii_advances();
    int height = face->line_height_twips();
    std::int32_t last_space = -1;
    std::int32_t run_end = doc.run_end(run);
    for (std::int32_t i = line_start; i < pend; ++i) {
      // Entering a new run changes the face, its ASCII table and perhaps the height. The inner
      // loop steps over every run that ends at or before i.
      if (run_end <= i) {
        while (doc.run_end(run) <= i) ++run;
        run_end = doc.run_end(run);
        face = &measure.face(doc.runs()[run].format, base);
        ascii = face->ascii_advances();
        height = std::max(height, face->line_height_twips());
      }
      char16_t c = text[static_cast<std::size_t>(i)];
      int adv = c == u'\t'             ? tab_advance(para, x)
                : c < 128 && ascii ? ascii[c]
                                   : face->advance_twips(c);
      // The test `i > line_start` gives each line at least one character however narrow the width;
      // without it the outer loop would never advance. Spaces may hang over the right edge instead
      // of starting a line. A wrap width of 0 or less turns wrapping off.
      if (wrap_width > 0 && x + adv > wrap_width - para.right_indent && i > line_start &&
          c != u' ') {
        // Breaks after the last space, or in the middle of a word when the line has none. If "ab
        // cd" overflows at the d (i = 4), the space at 2 makes the line end at 3 and the next one
        // begin with "cd".
        line.end = last_space >= 0 ? last_space + 1 : i;
        break;
      }
      if (c == u' ') last_space = i;
      x += adv;
    }
    line.height = height;
    if (wrap_width > 0 && para.alignment != Alignment::Left) {
      std::int64_t room = std::int64_t{wrap_width} - para.right_indent - x;
      // A line with no room left keeps its indent and is not pushed to the left.
      if (room > 0)
        line.x += static_cast<int>(para.alignment == Alignment::Center ? room / 2 : room);
    }
    out.push_back(line);
    y = next_top(y, height);
    if (line.end >= pend) break;
    line_start = line.end;
    first = false;
  }
  return y;
}

// Keeps one range that covers all damage so far, including any gap: [100, 200) and then [400, 500)
// leave [100, 500). Empty ranges are ignored, and an empty stored range is replaced rather than
// merged, so that its old bounds do not count.
void LineLayout::damage(int top, int bottom) {
  if (top >= bottom) return;
  if (damage_.top >= damage_.bottom) {
    damage_ = Damage{top, bottom};
    return;
  }
  damage_.top = std::min(damage_.top, top);
  damage_.bottom = std::max(damage_.bottom, bottom);
}

namespace {

// Lines a block holds: blocks are cut at this many and split past twice as many.
constexpr std::size_t BlockLines = 256;

}  // namespace

// Lays out everything from scratch and drops any noted edit. The width, indent and text size are
// remembered because update compares against them to decide whether a partial layout is possible.
void LineLayout::lay_out(const Document& doc, const BaseFont& base, const Measurer& measure,
                         int wrap_width, int bullet_indent) {
  damage(0, MaxY);
  pending_ = false;
  wrap_width_ = wrap_width;
  bullet_indent_ = bullet_indent;
  size_ = doc.size();
  const auto& starts = doc.para_starts();
  std::vector<Line> all;
  all.reserve(starts.size());
  int y = 0;
  for (std::size_t p = 0; p < starts.size(); ++p)
    y = lay_out_paragraph(doc, p, base, measure, wrap_width, bullet_indent, y, all);
  blocks_.clear();
  block_chars_.clear();
  block_heights_.clear();
  block_counts_.clear();
  // One position past the text is counted into the last block, so that its length is not zero even
  // for an empty document.
  replace_blocks(0, 0, all, std::int64_t{size_} + 1);
}

// Puts `lines`, given in document positions, in place of blocks k1 to k2 inclusive. `next_base` is
// the position where the following block begins, or the text size plus 1 after the last. Each
// block stores positions and tops relative to its own start, so an edit further up changes only
// the sums and leaves later blocks untouched.
void LineLayout::replace_blocks(std::size_t k1, std::size_t k2, const std::vector<Line>& lines,
                                std::int64_t next_base) {
  std::vector<Block> made;
  std::vector<std::int64_t> chars, heights;
  std::vector<std::int32_t> counts;
  for (std::size_t at = 0; at < lines.size();) {
    // Even pieces of about BlockLines each.
    const std::size_t left = lines.size() - at;
    // Rounding the number of pieces down keeps every block under twice BlockLines and avoids a
    // small remainder: 700 lines make two blocks of 350, not 256, 256 and 188.
    const std::size_t pieces = std::max<std::size_t>(1, left / BlockLines);
    const std::size_t take = left / pieces + (left % pieces ? 1 : 0);
    Block block;
    block.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(at),
                       lines.begin() + static_cast<std::ptrdiff_t>(at + take));
    const std::int32_t base = block.lines.front().start;
    std::int64_t height = 0;
    for (Line& l : block.lines) {
      l.start -= base;
      l.end -= base;
      // Tops are summed anew from the heights; the `y` that came in with the line is not used.
      l.y = static_cast<int>(height);
      height += l.height;
    }
    at += take;
    // The length runs to the start of the next block's first line, not to the end of this block's
    // last line, so that the positions of a paragraph break in between are counted.
    const std::int64_t next = at < lines.size() ? lines[at].start : next_base;
    chars.push_back(next - base);
    heights.push_back(height);
    counts.push_back(static_cast<std::int32_t>(block.lines.size()));
    made.push_back(std::move(block));
  }
  // With as many blocks as before, the sums are corrected by the differences alone. Otherwise
  // block indexes shift, and the sums have to be rebuilt from the arrays.
  const bool same_count = blocks_.size() > k2 && made.size() == k2 - k1 + 1;
  if (same_count) {
    for (std::size_t i = 0; i < made.size(); ++i) {
      const std::size_t k = k1 + i;
      chars_.add(k, chars[i] - block_chars_[k]);
      heights_.add(k, heights[i] - block_heights_[k]);
      counts_.add(k, counts[i] - block_counts_[k]);
      count_ += counts[i] - block_counts_[k];
      block_chars_[k] = chars[i];
      block_heights_[k] = heights[i];
      block_counts_[k] = counts[i];
      blocks_[k] = std::move(made[i]);
    }
    return;
  }
  // Computed once, before the first splice changes the size of `blocks_`, since all four arrays
  // must lose the same range to stay parallel.
  const auto erase_end = std::min(k2 + 1, blocks_.size());
  auto splice = [&](auto& into, auto& from) {
    into.erase(into.begin() + static_cast<std::ptrdiff_t>(std::min(k1, into.size())),
               into.begin() + static_cast<std::ptrdiff_t>(erase_end));
    into.insert(into.begin() + static_cast<std::ptrdiff_t>(k1),
                std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  };
  splice(blocks_, made);
  splice(block_chars_, chars);
  splice(block_heights_, heights);
  splice(block_counts_, counts);
  rebuild_sums();
}

void LineLayout::rebuild_sums() {
  chars_.assign(block_chars_);
  heights_.assign(block_heights_);
  counts_.assign(block_counts_);
  count_ = 0;
  for (std::int32_t c : block_counts_) count_ += c;
}

// Returns a copy in document positions, adding the lengths and heights of the blocks before it. An
// index out of range gives the nearest line, and an empty layout a default Line.
Line LineLayout::line(std::int32_t i) const {
  if (count_ == 0) return Line{};
  i = std::clamp(i, 0, count_ - 1);
  const std::size_t k = std::min(block_of_line(i), blocks_.size() - 1);
  const Block& block = blocks_[k];
  Line l = block.lines[static_cast<std::size_t>(i - counts_.prefix(k))];
  const std::int64_t base = chars_.prefix(k);
  const std::int64_t top = heights_.prefix(k);
  l.start += static_cast<std::int32_t>(base);
  l.end += static_cast<std::int32_t>(base);
  l.y = static_cast<int>(std::min<std::int64_t>(top + l.y, MaxY));
  return l;
}

int LineLayout::height() const {
  return static_cast<int>(std::min<std::int64_t>(heights_.prefix(blocks_.size()), MaxY));
}

// Does the same conversion as `line`, but with running totals in one pass instead of prefix sums
// for each line.
std::vector<Line> LineLayout::lines() const {
  std::vector<Line> out;
  out.reserve(static_cast<std::size_t>(count_));
  std::int64_t base = 0, top = 0;
  for (std::size_t k = 0; k < blocks_.size(); ++k) {
    for (Line l : blocks_[k].lines) {
      l.start += static_cast<std::int32_t>(base);
      l.end += static_cast<std::int32_t>(base);
      l.y = static_cast<int>(std::min<std::int64_t>(top + l.y, MaxY));
      out.push_back(l);
    }
    base += block_chars_[k];
    top += block_heights_[k];
  }
  return out;
}

// Only records the changed range; update does the layout. `pos` counts in the text as it stands
// after the edits noted before. [lo_, old_hi_) is the range in the text as laid out, and [lo_,
// new_hi_) the same range in the text now.
void LineLayout::note_edit(std::int32_t pos, std::int32_t removed, std::int32_t inserted) {
  // The document clamps an edit to its text the same way.
  pos = std::clamp(pos, 0, size_);
  removed = std::clamp(removed, 0, size_ - pos);
  inserted = std::max(inserted, 0);
  size_ += inserted - removed;
  if (!pending_) {
    pending_ = true;
    lo_ = pos;
    old_hi_ = pos + removed;
    new_hi_ = pos + inserted;
    return;
  }
  // Merge with the edits before: the union of the two changed ranges, in positions of
  // the document as laid out and as it is now.
  const std::int32_t delta = new_hi_ - old_hi_;
  const std::int32_t end = pos + removed;  // in positions before this edit
  // An edit reaching past the known range extends the old one too, by its end translated back.
  // After 2 characters at 10 became 5 (old end 12, new end 15), removing 3 at 20 has end 23: the
  // old end becomes 23 - 3 = 20, and the new end 23 - 3 = 20.
  if (end > new_hi_) old_hi_ = end - delta;
  new_hi_ = std::max(new_hi_, end) + inserted - removed;
  lo_ = std::min(lo_, pos);
}

// Reduces the change from `a` to `b` to a single edit, by trimming what agrees at both ends in
// text, runs and paragraph formats. `a` must be the document that the layout and its noted edits
// describe, since the result goes to note_edit. Equal documents still note an empty edit at the
// end.
void LineLayout::note_replacement(const Document& a, const Document& b) {
  const std::int32_t na = a.size(), nb = b.size(), n = std::min(na, nb);
  const auto& ta = a.text();
  const auto& tb = b.text();
  // The longest prefix on which everything agrees.
  std::int32_t lo = static_cast<std::int32_t>(
      std::mismatch(ta.begin(), ta.begin() + n, tb.begin()).first - ta.begin());
  const auto& ra = a.runs();
  const auto& rb = b.runs();
  std::size_t r = 0;
  while (r < ra.size() && r < rb.size() && ra[r] == rb[r]) ++r;
  // Equal text in a different format must be laid out again, so the prefix stops where the first
  // differing run begins in either document.
  lo = std::min({lo, r < ra.size() ? ra[r].start : na, r < rb.size() ? rb[r].start : nb});
  const auto& pa = a.paras();
  const auto& pb = b.paras();
  std::size_t q = 0;
  while (q < pa.size() && q < pb.size() && pa[q] == pb[q]) ++q;
  if (q < pa.size()) lo = std::min(lo, a.para_start(q));
  if (q < pb.size()) lo = std::min(lo, b.para_start(q));
  // The longest suffix after it on which everything agrees, as a distance from the end.
  std::int32_t tail = 0;
  // The bound keeps the suffix from overlapping the prefix: for "aaa" to "aa" the prefix takes 2,
  // the suffix 0, and one removed character remains.
  while (tail < n - lo &&
         ta[static_cast<std::size_t>(na - 1 - tail)] == tb[static_cast<std::size_t>(nb - 1 - tail)])
    ++tail;
  std::size_t k = 0;
  // Starts are compared as distances from the end, because a change of length shifts them all.
  while (k < ra.size() && k < rb.size() &&
         ra[ra.size() - 1 - k].format == rb[rb.size() - 1 - k].format &&
         na - ra[ra.size() - 1 - k].start == nb - rb[rb.size() - 1 - k].start)
    ++k;
  tail = std::min(tail, k == 0 ? 0 : na - ra[ra.size() - k].start);
  k = 0;
  while (k < pa.size() && k < pb.size() && pa[pa.size() - 1 - k] == pb[pb.size() - 1 - k]) ++k;
  if (k == 0)
    tail = 0;
  else
    tail = std::min({tail, na - a.para_start(pa.size() - k), nb - b.para_start(pb.size() - k)});
  note_edit(lo, na - tail - lo, nb - tail - lo);
}

// Lays out again only the paragraphs touched by noted edits, and falls back on lay_out whenever
// the old lines cannot be matched up. Without a noted edit it returns at once, so a new width or
// indent is looked at only when one is pending.
void LineLayout::update(const Document& doc, const BaseFont& base, const Measurer& measure,
                        int wrap_width, int bullet_indent) {
  if (!pending_) return;
  if (wrap_width != wrap_width_ || bullet_indent != bullet_indent_ || size_ != doc.size() ||
      count_ == 0)
    return lay_out(doc, base, measure, wrap_width, bullet_indent);
  pending_ = false;
  const auto& starts = doc.para_starts();
  const std::int32_t delta = new_hi_ - old_hi_;
  // From the paragraph holding the first changed position (its start, before the change,
  // is unchanged and began a line) through the one holding the position after the last
  // (so a changed line break's paragraph is included; an empty last paragraph takes its
  // height from the break before it). The break that ends the last one must lie wholly
  // after the change, so that the line after it began a paragraph before the change too.
  const std::size_t p0 = doc.para_index(lo_);
  std::size_t p1 = doc.para_index(new_hi_);
  // With the next paragraph at 12 its break begins at 10; a change ending at 11 reaches into that
  // break, so the next paragraph is taken in as well.
  if (p1 + 1 < starts.size() && starts[p1 + 1] - 2 < new_hi_) ++p1;
  const std::int32_t new_end = p1 + 1 < starts.size() ? starts[p1 + 1] : doc.size() + 1;
  // The same boundary in the positions of the old layout, which the blocks still hold until
  // replace_blocks runs.
  const std::int32_t old_end = new_end - delta;
  // The lines of those paragraphs as laid out before, [i0, i1): the lines kept on either
  // side must begin where the paragraphs do.
  const std::int32_t i0 = line_from_char(starts[p0]);
  std::int32_t i1 = line_from_char(old_end);
  // When old_end lies past the start of the last line, the search returns that last line, which is
  // itself to be replaced; stepping on makes i1 equal count_.
  if (line(i1).start < old_end) ++i1;
  if (line(i0).start != starts[p0] || (i1 < count_ && line(i1).start != old_end) || i1 <= i0)
    return lay_out(doc, base, measure, wrap_width, bullet_indent);

  const Line first = line(i0);
  std::vector<Line> fresh;
  int y = first.y;
  for (std::size_t p = p0; p <= p1; ++p)
    y = lay_out_paragraph(doc, p, base, measure, wrap_width, bullet_indent, y, fresh);
  const std::int32_t added = static_cast<std::int32_t>(fresh.size());
  const std::int32_t removed = i1 - i0;
  // Read now, because the old lines are gone after replace_blocks.
  const Line last_old = line(i1 - 1);
  const int old_bottom = last_old.y + last_old.height;

  // The blocks holding the old lines are cut again around the new ones; the lines after
  // them in those blocks move by the change of length and height, the blocks after them
  // through the sums.
  const std::size_t k1 = block_of_line(i0);
  const std::size_t k2 = std::min(block_of_line(i1 - 1), blocks_.size() - 1);
  const std::int32_t first_line = counts_.prefix(k1);
  const std::int32_t end_line = counts_.prefix(k2 + 1);
  std::vector<Line> lines;
  lines.reserve(static_cast<std::size_t>(end_line - first_line - removed + added));
  for (std::int32_t i = first_line; i < i0; ++i) lines.push_back(line(i));
  lines.insert(lines.end(), fresh.begin(), fresh.end());
  int top = y;
  for (std::int32_t i = i1; i < end_line; ++i) {
    Line l = line(i);
    l.start += delta;
    l.end += delta;
    l.y = top;
    top = next_top(top, l.height);
    lines.push_back(l);
  }
  // The following block's old start moved by the change in length; with no block after, the same
  // extra position as in lay_out closes the sum.
  const std::int64_t next_base =
      k2 + 1 < blocks_.size() ? chars_.prefix(k2 + 1) + delta : std::int64_t{size_} + 1;
  replace_blocks(k1, k2, lines, next_base);

  // When the lines after move up or down, all of them are drawn anew, else only the lines
  // laid out again.
  if (y != old_bottom || added != removed)
    damage(first.y, MaxY);
  else
    damage(first.y, y);
}

// Picks the block by the sums, then the last line in it that starts at or before `pos`. A position
// where a line wraps belongs to the later line, and one inside a paragraph break to the line
// before it. Positions outside the text give the first or last line.
std::int32_t LineLayout::line_from_char(std::int32_t pos) const {
  if (count_ == 0 || pos <= 0) return 0;
  const std::size_t k = std::min(chars_.count_within(pos), blocks_.size() - 1);
  const auto& lines = blocks_[k].lines;
  const std::int64_t rel = pos - chars_.prefix(k);
  auto it = std::upper_bound(lines.begin(), lines.end(), rel,
                             [](std::int64_t p, const Line& l) { return p < l.start; });
  const auto local = it == lines.begin() ? 0 : static_cast<std::int32_t>(it - lines.begin() - 1);
  return counts_.prefix(k) + local;
}

// The same search by tops: a y above the text gives the first line, one below it the last.
std::int32_t LineLayout::line_at_y(std::int64_t y) const {
  if (count_ == 0 || y <= 0) return 0;
  const std::size_t k = std::min(heights_.count_within(y), blocks_.size() - 1);
  const auto& lines = blocks_[k].lines;
  const std::int64_t rel = y - heights_.prefix(k);
  auto it = std::upper_bound(lines.begin(), lines.end(), rel,
                             [](std::int64_t v, const Line& l) { return v < l.y; });
  const auto local = it == lines.begin() ? 0 : static_cast<std::int32_t>(it - lines.begin() - 1);
  return counts_.prefix(k) + local;
}

int LineLayout::x_of(const Document& doc, const BaseFont& base, const Measurer& measure,
                     std::int32_t pos) const {
  if (count_ == 0) return 0;
  return x_on(line(line_from_char(pos)), doc, base, measure, pos);
}

// Adds up advances from the line's start to `pos`; a position past the line's end gives the x of
// its end. Tabs depend on the x reached so far, so the sum has to start at the beginning of the
// line.
int LineLayout::x_on(const Line& line, const Document& doc, const BaseFont& base,
                     const Measurer& measure, std::int32_t pos) {
  const ParaFormat& para =
      doc.paras()[std::min(doc.para_index(line.start), doc.paras().size() - 1)];
  std::int64_t x = line.x;
  const std::int32_t stop = std::min(pos, line.end);
  for (std::int32_t i = line.start; i < stop;) {
    // A run at a time.
    const std::size_t r = doc.run_index(i);
    const std::int32_t end = std::min(doc.run_end(r), stop);
    // Used up within this run, before the next call to `measure.face` can change it.
    const Measurer::Face& face = measure.face(doc.runs()[r].format, base);
    for (; i < end; ++i) {
      char16_t c = doc.text()[static_cast<std::size_t>(i)];
      x += c == u'\t' ? tab_advance(para, x) : face.advance_twips(c);
    }
  }
  return static_cast<int>(std::min<std::int64_t>(x, INT32_MAX));
}

// Returns the position nearest to the point: y picks the line, then x the gap between characters.
// Left of the line gives its start, and right of it its end, which on a wrapped line is also the
// start of the next.
std::int32_t LineLayout::hit_test(const Document& doc, const BaseFont& base,
                                  const Measurer& measure, int x, int y) const {
  if (count_ == 0) return 0;
  const Line line = this->line(line_at_y(y));
  const ParaFormat& para =
      doc.paras()[std::min(doc.para_index(line.start), doc.paras().size() - 1)];
  std::int64_t cx = line.x;
  for (std::int32_t i = line.start; i < line.end;) {
    const std::size_t r = doc.run_index(i);
    const std::int32_t end = std::min(doc.run_end(r), line.end);
    const Measurer::Face& face = measure.face(doc.runs()[r].format, base);
    for (; i < end; ++i) {
      char16_t c = doc.text()[static_cast<std::size_t>(i)];
      int adv = c == u'\t' ? tab_advance(para, cx) : face.advance_twips(c);
      // The middle of a character decides: with cx = 500 and an advance of 100, x = 549 gives the
      // position before it and x = 550 the one after.
      if (x < cx + adv / 2) return i;
      cx += adv;
    }
  }
  return line.end;
}

}  // namespace richtext
