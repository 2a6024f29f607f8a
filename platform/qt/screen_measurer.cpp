// Fonts sized so that one point is 20 twips and one pixel 15 twips whatever the screen's
// own resolution, with kerning off so a run drawn at once matches the per-character sum.
#include "platform/qt/screen_measurer.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace qtui {

const ScreenMeasurer::Entry& ScreenMeasurer::entry(const richtext::CharFormat& format,
                                                   const richtext::BaseFont& base) const {
  const std::u16string name = richtext::effective_name(format, base);
  const float size = richtext::effective_size(format, base);
  Key key{name, size, format.bold, format.italic, format.underline, format.strikethrough};
  auto it = cache_.find(key);
  if (it != cache_.end()) return *it->second;
  QFont font(QString::fromUtf16(name.data(), qsizetype(name.size())));
  // Pixels are 1/96 inch here; undo the screen's own resolution.
  double dpi = 96.0;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
  font.setPointSizeF(size * 96.0 / (dpi > 0 ? dpi : 96.0));
  font.setBold(format.bold);
  font.setItalic(format.italic);
  font.setUnderline(format.underline);
  font.setStrikeOut(format.strikethrough);
  font.setKerning(false);
  auto made = std::make_unique<Entry>(Entry{font, QFontMetricsF(font)});
  return *cache_.emplace(key, std::move(made)).first->second;
}

const QFont& ScreenMeasurer::font(const richtext::CharFormat& format,
                                  const richtext::BaseFont& base) const {
  return entry(format, base).font;
}

const QFontMetricsF& ScreenMeasurer::metrics(const richtext::CharFormat& format,
                                             const richtext::BaseFont& base) const {
  return entry(format, base).metrics;
}

int ScreenMeasurer::advance_twips(char16_t c, const richtext::CharFormat& format,
                                  const richtext::BaseFont& base) const {
  const double px = metrics(format, base).horizontalAdvance(QChar(c));
  return std::max(1, int(std::lround(px * TwipsPerPixel)));
}

int ScreenMeasurer::line_height_twips(const richtext::CharFormat& format,
                                      const richtext::BaseFont& base) const {
  return int(std::lround(metrics(format, base).lineSpacing() * TwipsPerPixel));
}

}  // namespace qtui
