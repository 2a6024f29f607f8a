// Lines from the top of the area down, each run drawn at the baseline under the tallest
// font of its line; the selection as a highlight behind its text, which is drawn in the
// highlight text colour.
#include "platform/win32ui/box_painter.h"

#include <algorithm>
#include <cmath>

namespace win32ui {
namespace {

constexpr double Tpp = GdiMeasurer::TwipsPerPixel;
constexpr ole::OLE_COLOR SystemColorBit = 0x80000000u;
// The system colour bit with index 8, which to_colorref looks up as COLOR_WINDOWTEXT.
constexpr ole::OLE_COLOR WindowTextColor = 0x80000008u;

// Floors rather than truncates, so negative distances round the same way as positive ones: minus
// half a pixel becomes -1, not 0.
int px(double twips) {
  return int(std::floor(twips / Tpp));
}

}  // namespace

// With the system bit set, the low word is an index for GetSysColor; otherwise the low 24 bits are
// already in COLORREF order.
COLORREF to_colorref(ole::OLE_COLOR color) {
  if (color & SystemColorBit) return GetSysColor(int(color & 0xFFFF));
  return COLORREF(color & 0xFFFFFF);
}

int border_width(const richtext::RichTextBox& box) {
  return box.BorderStyle() == 0 ? 0 : BorderWidth;
}

// Paints in layers: background, border, then for each line the highlight, the bullet and the text.
// The order matters, since each layer covers the one before.
void paint_box(HDC dc, const RECT& area, richtext::RichTextBox& box, const GdiMeasurer& measurer,
               const PaintState& state) {
  HBRUSH back = CreateSolidBrush(to_colorref(box.BackColor()));
  FillRect(dc, &area, back);
  DeleteObject(back);
  RECT inner = area;
  if (state.border && box.BorderStyle() != 0) {
    RECT edge = area;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    InflateRect(&inner, -border_width(box), -border_width(box));
  }
  // Saved before the clip, modes, fonts and colours change, so that RestoreDC hands the caller's
  // context back as it was.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  // Transparent mode keeps the text from painting its own background over the highlight.
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);

  const richtext::LineLayout& layout = box.layout();
  const richtext::Document& doc = box.document();
  const richtext::BaseFont base = box.base_font();
  const std::u16string& text = doc.text();
  const auto& lines = layout.lines();
  const auto& starts = doc.para_starts();
  const int ox = inner.left + Padding - state.scroll_x;
  const int oy = inner.top + Padding - state.scroll_y;
  // The caret may stand before the anchor, so the two are put in order here.
  const std::int32_t sel_a = std::min(box.anchor(), box.caret());
  const std::int32_t sel_b = std::max(box.anchor(), box.caret());
  const bool show_selection = sel_a != sel_b && (state.focused || box.HideSelection() == 0);
  const COLORREF default_text =
      state.enabled ? to_colorref(WindowTextColor) : GetSysColor(COLOR_GRAYTEXT);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF highlighted_text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  auto x_of = [&](std::int32_t pos) { return ox + px(layout.x_of(doc, base, measurer, pos)); };

  // Drawing starts at the line holding the area's top, found by its y.
  const double first_y = (inner.top - oy) * Tpp;
  // Needs lines in ascending y. With lines at 0, 300 and 600 and first_y 450, the search finds 600
  // and the step back gives 300. A first_y above the first line stays at the beginning.
  auto first = std::upper_bound(lines.begin(), lines.end(), first_y,
                                [](double y, const richtext::Line& l) { return y < l.y; });
  if (first != lines.begin()) --first;
  for (auto it = first; it != lines.end(); ++it) {
    const richtext::Line& line = *it;
    const int top = oy + px(line.y);
    const int bottom = oy + px(line.y + line.height);
    if (bottom < inner.top) continue;
    if (top > inner.bottom) break;
    // Clamped to the last paragraph; the document must hold at least one, or size() - 1 would
    // wrap.
    const std::size_t para_index = std::min(doc.para_index(line.start), doc.paras().size() - 1);
    const richtext::ParaFormat& para = doc.paras()[para_index];

    // Starts from the format at the line's start, so a line that no run overlaps still has a
    // baseline. Ascents of 12 and 20 pixels put it at top + 20.
    int ascent = measurer.ascent_pixels(doc.format_at(line.start), base);
    for (std::size_t r = doc.run_index(line.start);
         r < doc.runs().size() && doc.runs()[r].start < line.end; ++r)
      ascent = std::max(ascent, measurer.ascent_pixels(doc.runs()[r].format, base));
    const int baseline = top + ascent;

    if (show_selection && sel_a <= line.end && sel_b > line.start) {
      const std::int32_t a = std::max(sel_a, line.start), b = std::min(sel_b, line.end);
      int x2 = x_of(b);
      // A selection that runs on past the line's end shows a space's width there.
      if (sel_b > line.end) x2 += px(measurer.advance_twips(u' ', doc.format_at(line.start), base));
      // At least one pixel wide, so an empty span still shows.
      RECT r{x_of(a), top, std::max(x_of(a) + 1, x2), bottom};
      HBRUSH brush = CreateSolidBrush(highlight);
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    }

    // Only a line that starts a paragraph gets the bullet; wrapped lines do not. The search relies
    // on starts being sorted.
    if (para.bullet && std::binary_search(starts.begin(), starts.end(), line.start)) {
      const richtext::CharFormat& f = doc.format_at(line.start);
      SelectObject(dc, measurer.font(f, base));
      SetTextColor(dc, f.color ? COLORREF(*f.color) : default_text);
      const wchar_t bullet = L'\x2022';
      ExtTextOutW(dc, ox + px(para.indent), baseline, 0, nullptr, &bullet, 1, nullptr);
    }

    richtext::for_each_segment(
        doc, line, sel_a, sel_b, show_selection, [&](const richtext::LineSegment& s) {
          const richtext::CharFormat& f = s.format;
          SelectObject(dc, measurer.font(f, base));
          // The highlight colour wins over the run's own colour, which wins over the default.
          SetTextColor(dc, s.selected ? highlighted_text
                           : f.color  ? COLORREF(*f.color)
                                      : default_text);
          // y grows downward, so a positive offset raises the text. wchar_t is 16 bits on Windows,
          // which lets the UTF-16 units pass unconverted.
          ExtTextOutW(dc, x_of(s.begin), baseline - px(f.offset), 0, nullptr,
                      reinterpret_cast<const wchar_t*>(text.data() + s.begin),
                      UINT(s.end - s.begin), nullptr);
        });
  }
  RestoreDC(dc, saved);
}

}  // namespace win32ui
