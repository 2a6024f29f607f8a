// The recording device context.
#include "platform/ui/recording_device_context.h"

#include <algorithm>
#include <cmath>

namespace ui {

// The margin comes off both sides: the default setup gives 12240 - 2 * 1440 = 9360 twips. Margins
// wider than the page give 0 rather than a negative width.
int RecordingDeviceContext::page_width_twips() const {
  return std::max(0, page_.width_twips - 2 * page_.margin_twips);
}

int RecordingDeviceContext::page_height_twips() const {
  return std::max(0, page_.height_twips - 2 * page_.margin_twips);
}

// Counts UTF-16 units, so a surrogate pair measures as two characters. Five units at 12 points
// give 12 * 10 * 5 = 600 twips; a negative size measures 0.
int RecordingDeviceContext::measure_twips(const TextRun& run) const {
  // A point is 20 twips; the average advance is half the point size.
  const double per_char = std::max(0.0, run.size_points) * 10.0;
  return static_cast<int>(std::lround(per_char * static_cast<double>(run.text.size())));
}

void RecordingDeviceContext::start_doc(std::u16string_view name) {
  records_.push_back({Call::StartDoc, std::u16string(name), {}});
}

void RecordingDeviceContext::start_page() {
  records_.push_back({Call::StartPage, {}, {}});
}

void RecordingDeviceContext::draw_text(const TextRun& run) {
  records_.push_back({Call::DrawText, {}, run});
}

void RecordingDeviceContext::end_page() {
  records_.push_back({Call::EndPage, {}, {}});
}

void RecordingDeviceContext::end_doc() {
  records_.push_back({Call::EndDoc, {}, {}});
}

// Only StartPage opens a new entry, so a page without text stays as an empty string. Text recorded
// before the first StartPage gets an entry of its own.
std::vector<std::u16string> RecordingDeviceContext::page_texts() const {
  std::vector<std::u16string> pages;
  for (const Record& r : records_) {
    if (r.call == Call::StartPage) pages.emplace_back();
    if (r.call == Call::DrawText) {
      if (pages.empty()) pages.emplace_back();
      pages.back() += r.run.text;
    }
  }
  return pages;
}

}  // namespace ui
