// Character widths for the box's line layout, measured with Qt fonts on the screen at
// 15 twips per pixel, so the layout the engine computes is the one the view draws.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <map>
#include <memory>
#include <tuple>

#include "platform/richtext/line_layout.h"

namespace qtui {

class ScreenMeasurer final : public richtext::Measurer {
 public:
  static constexpr double TwipsPerPixel = 15.0;

  int advance_twips(char16_t c, const richtext::CharFormat& format,
                    const richtext::BaseFont& base) const override;
  int line_height_twips(const richtext::CharFormat& format,
                        const richtext::BaseFont& base) const override;

  // The screen font of a run, and its metrics (cached per look).
  const QFont& font(const richtext::CharFormat& format, const richtext::BaseFont& base) const;
  const QFontMetricsF& metrics(const richtext::CharFormat& format,
                               const richtext::BaseFont& base) const;

 private:
  using Key = std::tuple<std::u16string, float, bool, bool, bool, bool>;
  struct Entry {
    QFont font;
    QFontMetricsF metrics;
  };
  const Entry& entry(const richtext::CharFormat& format, const richtext::BaseFont& base) const;

  mutable std::map<Key, std::unique_ptr<Entry>> cache_;
};

}  // namespace qtui
