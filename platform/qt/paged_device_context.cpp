// Drawing runs of text on PDF files and printers through one QPainter per document.
#include "platform/qt/paged_device_context.h"

#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>

#include "platform/qt/ole_color.h"

namespace qtui {
namespace {

// Measures and paints text runs given in twips on a device with its own resolution, converting
// through the device's logical dpi. A document goes through start_doc, then start_page and
// draw_text for its pages, then end_doc. One painter stays active from the first page to the end
// of the document, and whether it is active decides if a page comes from beginning the painter or
// from asking the device for a new one. Measuring needs only the device, so it also works before a
// document is started.
constexpr double TwipsPerInch = 1440.0;

QString to_qstring(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

}  // namespace

std::unique_ptr<PagedDeviceContext> PagedDeviceContext::pdf(const QString& path,
                                                            int dots_per_inch) {
  auto writer = std::make_unique<QPdfWriter>(path);
  writer->setResolution(dots_per_inch);
  // The margins are in points, 72 to the inch, so they stay one inch at any dots_per_inch.
  writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                    QMarginsF(72, 72, 72, 72), QPageLayout::Point));
  writer->setCreator(QStringLiteral("Scrivora"));
  // The constructor is private and out of std::make_unique's reach, hence the plain new.
  return std::unique_ptr<PagedDeviceContext>(new PagedDeviceContext(Kind::Pdf, std::move(writer)));
}

std::unique_ptr<PagedDeviceContext> PagedDeviceContext::printer(std::unique_ptr<QPrinter> printer) {
  return std::unique_ptr<PagedDeviceContext>(
      new PagedDeviceContext(Kind::Printer, std::move(printer)));
}

PagedDeviceContext::PagedDeviceContext(Kind kind, std::unique_ptr<QPagedPaintDevice> device)
    : kind_(kind), device_(std::move(device)) {}

// A document left without end_doc is closed here, while device_ still exists for the painter to
// finish on.
PagedDeviceContext::~PagedDeviceContext() {
  if (painter_.isActive()) painter_.end();
}

// Covers the paintable width inside the margins: 7500 dots at 1200 dpi are 7500 * 1440 / 1200 =
// 9000 twips.
int PagedDeviceContext::page_width_twips() const {
  return int(device_->width() * TwipsPerInch / device_->logicalDpiX());
}

int PagedDeviceContext::page_height_twips() const {
  return int(device_->height() * TwipsPerInch / device_->logicalDpiY());
}

QFont PagedDeviceContext::font_for(const ui::TextRun& run) const {
  QFont font(to_qstring(run.font_name));
  // QFont does not accept a size of zero or below, so such a run gets 10 points.
  font.setPointSizeF(run.size_points > 0 ? run.size_points : 10.0);
  font.setBold(run.bold);
  font.setItalic(run.italic);
  font.setUnderline(run.underline);
  font.setStrikeOut(run.strikethrough);
  // Print metrics must not depend on the screen's hinting.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

int PagedDeviceContext::measure_twips(const ui::TextRun& run) const {
  const QFontMetricsF metrics(font_for(run), device_.get());
  return int(metrics.horizontalAdvance(to_qstring(run.text)) * TwipsPerInch /
                 device_->logicalDpiX() +
             0.5);
}

void PagedDeviceContext::start_doc(std::u16string_view name) {
  // A printer's document name cannot change during an active job, so a document still being
  // painted ends first. The new one begins painting only at its first start_page or draw_text.
  if (painter_.isActive()) painter_.end();
  const QString title = to_qstring(name);
  if (kind_ == Kind::Pdf) {
    static_cast<QPdfWriter*>(device_.get())->setTitle(title);
  } else {
    static_cast<QPrinter*>(device_.get())->setDocName(title);
  }
  pages_ = 0;
  page_open_ = false;
}

void PagedDeviceContext::ensure_painting() {
  // Beginning the painter opens the first page; later pages need an explicit new page.
  if (!painter_.isActive()) {
    painter_.begin(device_.get());
    pages_ = 1;
    page_open_ = true;
  }
}

void PagedDeviceContext::start_page() {
  // The first call gets its page from beginning the painter; calling newPage as well would leave a
  // blank sheet in front. Text drawn before any start_page already sits on page 1, so this call
  // then moves on to page 2.
  if (!painter_.isActive()) {
    ensure_painting();
    return;
  }
  device_->newPage();
  ++pages_;
  page_open_ = true;
}

void PagedDeviceContext::draw_text(const ui::TextRun& run) {
  ensure_painting();
  painter_.setFont(font_for(run));
  painter_.setPen(to_qcolor(run.color));
  // Qt takes this point as the left end of the baseline, not as the top of the text.
  painter_.drawText(QPointF(twips_to_device_x(run.x_twips), twips_to_device_y(run.y_twips)),
                    to_qstring(run.text));
}

// The device moves on only in the next start_page, so ending the last page adds no empty one.
void PagedDeviceContext::end_page() {
  page_open_ = false;
}

// pages_ keeps its value, so pages() still reports the finished document until the next start_doc.
void PagedDeviceContext::end_doc() {
  if (painter_.isActive()) painter_.end();
  page_open_ = false;
}

double PagedDeviceContext::twips_to_device_x(int twips) const {
  return twips * device_->logicalDpiX() / TwipsPerInch;
}

double PagedDeviceContext::twips_to_device_y(int twips) const {
  return twips * device_->logicalDpiY() / TwipsPerInch;
}

}  // namespace qtui
