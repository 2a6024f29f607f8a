// Character widths for the box's line layout, measured with Qt fonts on the screen at
// 15 twips per pixel, so the layout the engine computes is the one the view draws.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/richtext/line_layout.h"

namespace qtui {

class ScreenMeasurer final : public richtext::Measurer {
 public:
  static constexpr double TwipsPerPixel = 15.0;

  int advance_twips(char16_t c, const richtext::CharFormat& format,
                    const richtext::BaseFont& base) const override;
  int line_height_twips(const richtext::CharFormat& format,
                        const richtext::BaseFont& base) const override;
  const Face& face(const richtext::CharFormat& format,
                   const richtext::BaseFont& base) const override;

  // The screen font of a run, and its metrics (cached per look).
  const QFont& font(const richtext::CharFormat& format, const richtext::BaseFont& base) const;
  const QFontMetricsF& metrics(const richtext::CharFormat& format,
                               const richtext::BaseFont& base) const;

 private:
  using Key = std::tuple<std::u16string, float, bool, bool, bool, bool>;
  // A look's font and metrics, with the advances and line height measured so far (Qt
  // measures a character far more slowly than a table gives it back).
  struct Entry final : Face {
    explicit Entry(const QFont& f) : font(f), metrics(f) {}
    int advance_twips(char16_t c) const override;
    int line_height_twips() const override { return line_height; }
    const int* ascii_advances() const override { return ascii.data(); }

    QFont font;
    QFontMetricsF metrics;
    int line_height = 0;
    std::array<int, 128> ascii{};  // measured when the look is first asked for
    mutable std::unordered_map<char16_t, int> other;
  };
  Entry& entry(const richtext::CharFormat& format, const richtext::BaseFont& base) const;
  Entry& look_up(const richtext::CharFormat& format, const richtext::BaseFont& base) const;

  mutable std::map<Key, std::unique_ptr<Entry>> cache_;
  // The last few looks asked for, found without building a key.
  struct Recent {
    richtext::CharFormat format;
    richtext::BaseFont base;
    Entry* entry = nullptr;
  };
  mutable std::array<Recent, 8> recent_;
  mutable std::size_t recent_count_ = 0;
  mutable std::size_t last_ = 0;    // the slot found last
  mutable std::size_t oldest_ = 0;  // the slot a new look takes once all are used
};

}  // namespace qtui
