// Fonts sized so that one point is 20 twips and one pixel 15 twips whatever the screen's
// own resolution, with kerning off so a run drawn at once matches the per-character sum.
#include "platform/qt/screen_measurer.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace qtui {

// Turns a character format and base font into a QFont with its metrics and widths in twips,
// building each distinct look once. The public queries go through entry(), which compares against
// a short list of recent looks before look_up() searches cache_ or creates the font. That list
// holds plain pointers to entries owned by cache_, so an entry must not be removed while a slot
// may still name it. The const methods change these caches, so sharing one measurer between
// threads needs a lock.
ScreenMeasurer::Entry& ScreenMeasurer::entry(const richtext::CharFormat& format,
                                             const richtext::BaseFont& base) const {
  // The looks asked for lately: a document's runs take turns among a few. The last one
  // found is tried first; a new one takes the oldest slot.
  if (recent_count_ > 0) {
    const Recent& last = recent_[last_];
    if (last.format == format && last.base == base) return *last.entry;
  }
  for (std::size_t i = 0; i < recent_count_; ++i) {
    const Recent& r = recent_[i];
    if (r.format == format && r.base == base) {
      last_ = i;
      return *r.entry;
    }
  }
  Entry& found = look_up(format, base);
  if (recent_count_ < recent_.size()) {
    last_ = recent_count_++;
  } else {
    last_ = oldest_;
    oldest_ = (oldest_ + 1) % recent_.size();
  }
  recent_[last_] = Recent{format, base, &found};
  return found;
}

// The key holds the effective name and size, so formats that reach the same font by different
// routes share one Entry.
ScreenMeasurer::Entry& ScreenMeasurer::look_up(const richtext::CharFormat& format,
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
  // Qt will scale points by the screen's dpi, so the size is scaled the other way first. At 120
  // dpi, 12 points become 9.6, which Qt draws as 9.6 * 120 / 72 = 16 pixels; at 15 twips each that
  // is 240 twips, or 12 points of 20.
  font.setPointSizeF(size * 96.0 / (dpi > 0 ? dpi : 96.0));
  font.setBold(format.bold);
  font.setItalic(format.italic);
  font.setUnderline(format.underline);
  font.setStrikeOut(format.strikethrough);
  font.setKerning(false);
  auto made = std::make_unique<Entry>(font);
  made->line_height = int(std::lround(made->metrics.lineSpacing() * TwipsPerPixel));
  // ASCII widths are measured up front so that common text needs only an array read. The minimum
  // of 1 gives even characters without a visible width some advance.
  for (char16_t c = 0; c < 128; ++c)
    made->ascii[c] = std::max(1, int(std::lround(made->metrics.horizontalAdvance(QChar(c)) *
                                                  TwipsPerPixel)));
  return *cache_.emplace(key, std::move(made)).first->second;
}

// The reference leads into the cached Entry, not into a recent_ slot, so it survives the reuse of
// that slot.
const QFont& ScreenMeasurer::font(const richtext::CharFormat& format,
                                  const richtext::BaseFont& base) const {
  return entry(format, base).font;
}

const QFontMetricsF& ScreenMeasurer::metrics(const richtext::CharFormat& format,
                                             const richtext::BaseFont& base) const {
  return entry(format, base).metrics;
}

int ScreenMeasurer::Entry::advance_twips(char16_t c) const {
  if (c < 128) return ascii[c];
  // Zero marks a character not measured yet. Stored widths are at least 1, so a measured one is
  // never mistaken for it and measured again.
  int* slot = &other[c];
  if (*slot == 0) {
    const double px = metrics.horizontalAdvance(QChar(c));
    *slot = std::max(1, int(std::lround(px * TwipsPerPixel)));
  }
  return *slot;
}

int ScreenMeasurer::advance_twips(char16_t c, const richtext::CharFormat& format,
                                  const richtext::BaseFont& base) const {
  return entry(format, base).advance_twips(c);
}

// An Entry is itself a Face, so a caller can find the look once for a run and then ask it for each
// character's width without comparing formats again.
const richtext::Measurer::Face& ScreenMeasurer::face(const richtext::CharFormat& format,
                                                     const richtext::BaseFont& base) const {
  return entry(format, base);
}

int ScreenMeasurer::line_height_twips(const richtext::CharFormat& format,
                                      const richtext::BaseFont& base) const {
  return entry(format, base).line_height;
}

}  // namespace qtui
