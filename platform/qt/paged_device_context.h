// A device context on a paged Qt device: a PDF file (QPdfWriter) or a printer (QPrinter).
// Text is laid out and drawn at the device's own resolution, twips converted to device
// units, so a page is sharp at any printer resolution.
#pragma once

#include <QFont>
#include <QPainter>
#include <QString>
#include <memory>

#include "platform/ui/ui.h"

class QPagedPaintDevice;
class QPrinter;

namespace qtui {

class PagedDeviceContext final : public ui::DeviceContext {
 public:
  // A PDF file at `path`, A4 with one-inch margins.
  static std::unique_ptr<PagedDeviceContext> pdf(const QString& path, int dots_per_inch = 1200);
  // A printer the caller has set up (for instance through a print dialog).
  static std::unique_ptr<PagedDeviceContext> printer(std::unique_ptr<QPrinter> printer);

  ~PagedDeviceContext() override;
  PagedDeviceContext(const PagedDeviceContext&) = delete;
  PagedDeviceContext& operator=(const PagedDeviceContext&) = delete;

  // Pages begun so far in the current or last document.
  int pages() const { return pages_; }

  int page_width_twips() const override;
  int page_height_twips() const override;
  int measure_twips(const ui::TextRun& run) const override;
  void start_doc(std::u16string_view name) override;
  void start_page() override;
  void draw_text(const ui::TextRun& run) override;
  void end_page() override;
  void end_doc() override;

 private:
  enum class Kind { Pdf, Printer };
  PagedDeviceContext(Kind kind, std::unique_ptr<QPagedPaintDevice> device);

  void ensure_painting();
  double twips_to_device_x(int twips) const;
  double twips_to_device_y(int twips) const;
  QFont font_for(const ui::TextRun& run) const;

  Kind kind_;
  std::unique_ptr<QPagedPaintDevice> device_;
  QPainter painter_;
  int pages_ = 0;
  bool page_open_ = false;
};

}  // namespace qtui
