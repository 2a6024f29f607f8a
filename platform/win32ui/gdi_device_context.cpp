// Twips to device units through the device's own pixels per inch (LOGPIXELSX/Y).
#include "platform/win32ui/gdi_device_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace win32ui {
namespace {

// Measures and draws text runs on a GDI device context, converting between twips (1440 to the
// inch) and device pixels through the device's own resolution. A print job goes through start_doc,
// then start_page, draw_text and end_page for a page, then end_doc, and in_doc_ carries the open
// document across these calls to the destructor. measure_twips and draw_text both build their font
// with make_font, so a run is measured in the font it is drawn with. Handles passed in by a host
// become surfaces through resolve.
int mul_div(int a, int b, int c) {
  return c == 0 ? 0 : int(std::lround(double(a) * b / c));
}

// Handles of the system are 32-bit values sign-extended to a pointer.
HDC system_handle(ole::HDC hdc) {
  return reinterpret_cast<HDC>(static_cast<std::intptr_t>(static_cast<std::int32_t>(hdc)));
}

// One surface per handle a host passed, made on first use.
ui::DeviceContext* resolve(ole::HDC handle) {
  static std::mutex mutex;
  static std::map<ole::HDC, std::unique_ptr<GdiDeviceContext>> known;
  HDC dc = system_handle(handle);
  const DWORD type = GetObjectType(dc);
  std::lock_guard lock(mutex);
  // A value that no longer names a device context loses its cached surface, so a later valid
  // handle with the same value gets a new one. The surface only borrows the DC, so erasing it
  // leaves the DC alone.
  if (type != OBJ_DC && type != OBJ_MEMDC && type != OBJ_ENHMETADC && type != OBJ_METADC) {
    known.erase(handle);
    return nullptr;
  }
  auto& slot = known[handle];
  if (!slot) slot = std::make_unique<GdiDeviceContext>(dc, GdiDeviceContext::Ownership::Borrowed);
  return slot.get();
}

}  // namespace

void resolve_system_device_contexts() {
  ui::set_device_context_resolver(&resolve);
}

GdiDeviceContext::GdiDeviceContext(HDC dc, Ownership ownership) : dc_(dc), ownership_(ownership) {}

GdiDeviceContext::~GdiDeviceContext() {
  if (in_doc_) EndDoc(dc_);
  if (ownership_ == Ownership::Owned && dc_) DeleteDC(dc_);
}

int GdiDeviceContext::dpi_x() const {
  // The floor of 1 keeps the twip conversions from dividing by zero when the device reports no
  // resolution.
  return std::max(1, GetDeviceCaps(dc_, LOGPIXELSX));
}
int GdiDeviceContext::dpi_y() const {
  return std::max(1, GetDeviceCaps(dc_, LOGPIXELSY));
}

int GdiDeviceContext::page_width_twips() const {
  return mul_div(GetDeviceCaps(dc_, HORZRES), 1440, dpi_x());
}
int GdiDeviceContext::page_height_twips() const {
  return mul_div(GetDeviceCaps(dc_, VERTRES), 1440, dpi_y());
}

HFONT GdiDeviceContext::make_font(const ui::TextRun& run) const {
  std::wstring face(run.font_name.begin(), run.font_name.end());
  if (face.size() >= LF_FACESIZE) face.resize(LF_FACESIZE - 1);
  // A negative height asks GDI for character height, not cell height: 12 points at 600 dpi give 12
  // * 600 / 72 = 100, passed as -100. Zero would mean a default height, hence the minimum of 1.
  const int height = -std::max(1, int(std::lround(run.size_points * dpi_y() / 72.0)));
  return CreateFontW(height, 0, 0, 0, run.bold ? FW_BOLD : FW_NORMAL, run.italic, run.underline,
                     run.strikethrough, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

int GdiDeviceContext::measure_twips(const ui::TextRun& run) const {
  HFONT font = make_font(run);
  HGDIOBJ old = SelectObject(dc_, font);
  SIZE size{};
  GetTextExtentPoint32W(dc_, reinterpret_cast<const wchar_t*>(run.text.data()),
                        int(run.text.size()), &size);
  SelectObject(dc_, old);
  DeleteObject(font);
  return mul_div(size.cx, 1440, dpi_x());
}

void GdiDeviceContext::start_doc(std::u16string_view name) {
  std::wstring title(name.begin(), name.end());
  DOCINFOW info{};
  info.cbSize = sizeof(info);
  info.lpszDocName = title.c_str();
  // StartDocW returns a positive number on success; after a failure in_doc_ is false, so neither
  // end_doc nor the destructor calls EndDoc.
  in_doc_ = StartDocW(dc_, &info) > 0;
}

void GdiDeviceContext::start_page() {
  StartPage(dc_);
}

void GdiDeviceContext::draw_text(const ui::TextRun& run) {
  HFONT font = make_font(run);
  HGDIOBJ old = SelectObject(dc_, font);
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, COLORREF(run.color & 0xFFFFFF));
  const UINT align = SetTextAlign(dc_, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  TextOutW(dc_, mul_div(run.x_twips, dpi_x(), 1440), mul_div(run.y_twips, dpi_y(), 1440),
           reinterpret_cast<const wchar_t*>(run.text.data()), int(run.text.size()));
  SetTextAlign(dc_, align);
  SelectObject(dc_, old);
  DeleteObject(font);
}

void GdiDeviceContext::end_page() {
  EndPage(dc_);
}

void GdiDeviceContext::end_doc() {
  if (in_doc_) EndDoc(dc_);
  in_doc_ = false;
}

}  // namespace win32ui
