// Character widths for the box's line layout, measured with GDI fonts at 15 twips per
// pixel (96 pixels to the inch whatever the screen says), so the layout the engine
// computes is the one the view draws. Fonts are made once per look and kept.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/richtext/line_layout.h"
#include "platform/win32ui/windows_api.h"

namespace win32ui {

class GdiMeasurer final : public richtext::Measurer {
 public:
  static constexpr double TwipsPerPixel = 15.0;

  GdiMeasurer();
  ~GdiMeasurer() override;
  GdiMeasurer(const GdiMeasurer&) = delete;
  GdiMeasurer& operator=(const GdiMeasurer&) = delete;

  int advance_twips(char16_t c, const richtext::CharFormat& format,
                    const richtext::BaseFont& base) const override;
  int line_height_twips(const richtext::CharFormat& format,
                        const richtext::BaseFont& base) const override;

  // The GDI font of a run (owned by the measurer) and its ascent in pixels.
  HFONT font(const richtext::CharFormat& format, const richtext::BaseFont& base) const;
  int ascent_pixels(const richtext::CharFormat& format, const richtext::BaseFont& base) const;
  // The pixel height of a font of `points` at 96 pixels to the inch (negative: the
  // character height, as CreateFontW takes it).
  static int font_height(double points);

 private:
  using Key = std::tuple<std::u16string, float, bool, bool, bool, bool, int>;
  struct Entry {
    HFONT font = nullptr;
    TEXTMETRICW metrics{};
    std::array<int, 128> ascii{};  // 0: not measured yet
    std::unordered_map<char16_t, int> other;
  };
  Entry& entry(const richtext::CharFormat& format, const richtext::BaseFont& base) const;

  HDC dc_;  // a memory device context for measuring
  mutable std::map<Key, std::unique_ptr<Entry>> cache_;
};

}  // namespace win32ui
