// A device context of the system (a printer's, or any other a host passes in) as the
// printing code's drawing surface: page size and text measured in the device's own
// resolution, runs drawn with GDI fonts at their baselines.
#pragma once

#include <memory>

#include "platform/ui/ui.h"
#include "platform/win32ui/windows_api.h"

namespace win32ui {

class GdiDeviceContext final : public ui::DeviceContext {
 public:
  // `owned`: the context deletes the HDC when it goes (one it created for a printer).
  enum class Ownership { Borrowed, Owned };
  GdiDeviceContext(HDC dc, Ownership ownership);
  ~GdiDeviceContext() override;
  GdiDeviceContext(const GdiDeviceContext&) = delete;
  GdiDeviceContext& operator=(const GdiDeviceContext&) = delete;

  int page_width_twips() const override;
  int page_height_twips() const override;
  int measure_twips(const ui::TextRun& run) const override;
  void start_doc(std::u16string_view name) override;
  void start_page() override;
  void draw_text(const ui::TextRun& run) override;
  void end_page() override;
  void end_doc() override;

  HDC hdc() const { return dc_; }

 private:
  HFONT make_font(const ui::TextRun& run) const;
  int dpi_x() const;
  int dpi_y() const;

  HDC dc_;
  Ownership ownership_;
  bool in_doc_ = false;
};

// Lets the printing code draw on any real device context a host passes as a handle.
void resolve_system_device_contexts();

}  // namespace win32ui
