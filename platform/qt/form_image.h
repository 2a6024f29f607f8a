// Pictures kept as data (ui::Image) as Qt pixmaps and cursors: icons index the standard
// 16-colour palette, cursors are black, white and transparent with a hot spot.
#pragma once

#include <QCursor>
#include <QPixmap>

#include "platform/ui/forms.h"

namespace qtui {

QPixmap to_pixmap(const ui::Image& image);
QCursor to_cursor(const ui::Image& image);

}  // namespace qtui
