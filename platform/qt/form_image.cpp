// One character per pixel: hexadecimal digits for palette indexes; 'X', 'o' and '.' for
// a cursor's black, white and transparent pixels.
#include "platform/qt/form_image.h"

#include <QImage>
#include <array>

namespace qtui {
namespace {

// The standard 16-colour palette, in index order.
constexpr std::array<QRgb, 16> Palette16{
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

QRgb pixel(char c) {
  if (c >= '0' && c <= '9') return Palette16[size_t(c - '0')];
  if (c >= 'A' && c <= 'F') return Palette16[size_t(c - 'A' + 10)];
  if (c >= 'a' && c <= 'f') return Palette16[size_t(c - 'a' + 10)];
  if (c == 'X') return 0xFF000000;
  if (c == 'o') return 0xFFFFFFFF;
  return 0x00000000;  // '.' and anything unknown: transparent
}

QImage to_image(const ui::Image& image) {
  QImage out(image.width, image.height, QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  for (int y = 0; y < image.height && size_t(y) < image.rows.size(); ++y) {
    const std::string& row = image.rows[size_t(y)];
    for (int x = 0; x < image.width && size_t(x) < row.size(); ++x) {
      out.setPixel(x, y, pixel(row[size_t(x)]));
    }
  }
  return out;
}

}  // namespace

QPixmap to_pixmap(const ui::Image& image) {
  return QPixmap::fromImage(to_image(image));
}

QCursor to_cursor(const ui::Image& image) {
  return QCursor(to_pixmap(image), image.hot_x, image.hot_y);
}

}  // namespace qtui
