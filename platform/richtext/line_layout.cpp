// The line layout.
#include "platform/richtext/line_layout.h"

#include <algorithm>
#include <cmath>

namespace richtext {

namespace {

constexpr int DefaultTab = 720;

int tab_advance(const ParaFormat& para, std::int64_t x) {
  for (int t : para.tabs)
    if (t > x) return static_cast<int>(t - x);
  return DefaultTab - static_cast<int>(x % DefaultTab);
}

}  // namespace

int Measurer::advance_twips(char16_t c, const CharFormat& format, const BaseFont& base) const {
  float size = effective_size(format, base);
  // Average advances of a proportional face, in ems.
  float em = c == u' ' ? 0.28f : (c >= u'A' && c <= u'Z') ? 0.67f : c < 0x80 ? 0.52f : 0.6f;
  if (c >= 0x2E80 && c < 0xA000) em = 1.0f;  // CJK
  if (format.bold) em *= 1.06f;
  return std::max(1, static_cast<int>(std::lround(size * 20 * em)));
}

int Measurer::line_height_twips(const CharFormat& format, const BaseFont& base) const {
  return static_cast<int>(std::lround(effective_size(format, base) * 20 * 1.2f));
}

void LineLayout::lay_out(const Document& doc, const BaseFont& base, const Measurer& measure,
                         int wrap_width, int bullet_indent) {
  lines_.clear();
  const auto& text = doc.text();
  const auto& starts = doc.para_starts();
  // One line a paragraph at least: reserved at once instead of growing by doubling, and
  // what a longer layout left is given back.
  if (lines_.capacity() > 2 * starts.size() + 64) lines_.shrink_to_fit();
  lines_.reserve(starts.size());
  // Tops stop growing near the int range; documents that long are not drawn to the end.
  constexpr int MaxY = 1'000'000'000;
  int y = 0;
  for (std::size_t p = 0; p < starts.size(); ++p) {
    const ParaFormat& para = doc.paras()[std::min(p, doc.paras().size() - 1)];
    std::int32_t pstart = starts[p];
    std::int32_t pend = p + 1 < starts.size() ? starts[p + 1] - 2 : doc.size();
    int first_x = para.indent + (para.bullet ? bullet_indent : 0);
    int next_x = first_x + para.hanging;
    std::int32_t line_start = pstart;
    bool first = true;
    while (true) {
      Line line{line_start, pend, y, 0, first ? first_x : next_x};
      std::int64_t x = line.x;  // a long paragraph can run past the int range
      int height = measure.line_height_twips(doc.format_at(line_start), base);
      std::int32_t last_space = -1;
      std::size_t run = doc.run_index(line_start);
      for (std::int32_t i = line_start; i < pend; ++i) {
        while (doc.run_end(run) <= i) ++run;
        const CharFormat& f = doc.runs()[run].format;
        char16_t c = text[static_cast<std::size_t>(i)];
        int adv = c == u'\t' ? tab_advance(para, x) : measure.advance_twips(c, f, base);
        height = std::max(height, measure.line_height_twips(f, base));
        if (wrap_width > 0 && x + adv > wrap_width - para.right_indent && i > line_start &&
            c != u' ') {
          line.end = last_space >= 0 ? last_space + 1 : i;
          break;
        }
        if (c == u' ') last_space = i;
        x += adv;
      }
      line.height = height;
      if (wrap_width > 0 && para.alignment != Alignment::Left) {
        std::int64_t room = std::int64_t{wrap_width} - para.right_indent - x;
        if (room > 0)
          line.x += static_cast<int>(para.alignment == Alignment::Center ? room / 2 : room);
      }
      lines_.push_back(line);
      y = static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + height, MaxY));
      if (line.end >= pend) break;
      line_start = line.end;
      first = false;
    }
  }
}

std::int32_t LineLayout::line_from_char(std::int32_t pos) const {
  if (lines_.empty()) return 0;
  auto it = std::upper_bound(lines_.begin(), lines_.end(), pos,
                             [](std::int32_t p, const Line& l) { return p < l.start; });
  if (it == lines_.begin()) return 0;
  return static_cast<std::int32_t>(it - lines_.begin() - 1);
}

int LineLayout::x_of(const Document& doc, const BaseFont& base, const Measurer& measure,
                     std::int32_t pos) const {
  if (lines_.empty()) return 0;
  const Line& line = lines_[static_cast<std::size_t>(line_from_char(pos))];
  const ParaFormat& para =
      doc.paras()[std::min(doc.para_index(line.start), doc.paras().size() - 1)];
  std::int64_t x = line.x;
  for (std::int32_t i = line.start; i < std::min(pos, line.end); ++i) {
    char16_t c = doc.text()[static_cast<std::size_t>(i)];
    x += c == u'\t' ? tab_advance(para, x) : measure.advance_twips(c, doc.format_at(i), base);
  }
  return static_cast<int>(std::min<std::int64_t>(x, INT32_MAX));
}

std::int32_t LineLayout::hit_test(const Document& doc, const BaseFont& base,
                                  const Measurer& measure, int x, int y) const {
  if (lines_.empty()) return 0;
  // The last line whose top is at or above y (the first line for a y above it).
  auto it = std::upper_bound(lines_.begin() + 1, lines_.end(), y,
                             [](int v, const Line& l) { return v < l.y; });
  const Line& line = *(it - 1);
  const ParaFormat& para =
      doc.paras()[std::min(doc.para_index(line.start), doc.paras().size() - 1)];
  std::int64_t cx = line.x;
  for (std::int32_t i = line.start; i < line.end; ++i) {
    char16_t c = doc.text()[static_cast<std::size_t>(i)];
    int adv = c == u'\t' ? tab_advance(para, cx) : measure.advance_twips(c, doc.format_at(i), base);
    if (x < cx + adv / 2) return i;
    cx += adv;
  }
  return line.end;
}

}  // namespace richtext
