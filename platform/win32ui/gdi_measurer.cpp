// Fonts made with CreateFontW at whole pixel heights, measured on a memory device
// context with GetTextExtentPoint32W, one code unit at a time as the layout asks.
#include "platform/win32ui/gdi_measurer.h"

#include <algorithm>
#include <cmath>

namespace win32ui {

// Measures characters and lines for the layout and supplies the matching fonts for drawing. Font,
// ascent, width and line height requests go through entry, which makes the font and its metrics
// the first time a look is asked for and keeps them until the measurer is destroyed. Character
// widths are added to that entry as they are needed. The const methods fill the cache without a
// lock, so calls on one measurer must not overlap between threads.
GdiMeasurer::GdiMeasurer() : dc_(CreateCompatibleDC(nullptr)) {}

GdiMeasurer::~GdiMeasurer() {
  for (auto& [key, e] : cache_)
    if (e->font) DeleteObject(e->font);
  if (dc_) DeleteDC(dc_);
}

int GdiMeasurer::font_height(double points) {
  // 10 points give 10 * 96 / 72 = 13.33, rounded to 13 and returned as -13.
  return -std::max(1, int(std::lround(points * 96.0 / 72.0)));
}

GdiMeasurer::Entry& GdiMeasurer::entry(const richtext::CharFormat& format,
                                       const richtext::BaseFont& base) const {
  const std::u16string name = richtext::effective_name(format, base);
  const float size = richtext::effective_size(format, base);
  // The charset comes from the same place as the font name: the base font's when the format names
  // none. It is part of the key, so looks differing only in charset get separate fonts.
  const int charset = format.font_name.empty() ? base.charset : format.charset;
  Key key{name, size, format.bold, format.italic, format.underline, format.strikethrough, charset};
  auto it = cache_.find(key);
  if (it != cache_.end()) return *it->second;
  auto made = std::make_unique<Entry>();
  std::wstring face(name.begin(), name.end());
  if (face.size() >= LF_FACESIZE) face.resize(LF_FACESIZE - 1);
  made->font =
      CreateFontW(font_height(size), 0, 0, 0, format.bold ? FW_BOLD : FW_NORMAL, format.italic,
                  format.underline, format.strikethrough,
                  BYTE(charset == 0 ? DEFAULT_CHARSET : charset), OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  if (!made->font) made->font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ old = SelectObject(dc_, made->font);
  GetTextMetricsW(dc_, &made->metrics);
  SelectObject(dc_, old);
  return *cache_.emplace(key, std::move(made)).first->second;
}

HFONT GdiMeasurer::font(const richtext::CharFormat& format, const richtext::BaseFont& base) const {
  return entry(format, base).font;
}

int GdiMeasurer::ascent_pixels(const richtext::CharFormat& format,
                               const richtext::BaseFont& base) const {
  return int(entry(format, base).metrics.tmAscent);
}

int GdiMeasurer::advance_twips(char16_t c, const richtext::CharFormat& format,
                               const richtext::BaseFont& base) const {
  Entry& e = entry(format, base);
  int* slot = c < 128 ? &e.ascii[c] : &e.other[c];
  if (*slot == 0) {
    HGDIOBJ old = SelectObject(dc_, e.font);
    SIZE size{};
    const wchar_t unit = wchar_t(c);
    GetTextExtentPoint32W(dc_, &unit, 1, &size);
    SelectObject(dc_, old);
    *slot = std::max(1, int(size.cx * TwipsPerPixel));
  }
  return *slot;
}

int GdiMeasurer::line_height_twips(const richtext::CharFormat& format,
                                   const richtext::BaseFont& base) const {
  const TEXTMETRICW& m = entry(format, base).metrics;
  return std::max(1, int((m.tmHeight + m.tmExternalLeading) * TwipsPerPixel));
}

}  // namespace win32ui
