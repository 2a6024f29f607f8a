// Automation colours (OLE_COLOR) as Qt colours: an RGB value stored as 0x00BBGGRR, or
// a system colour index with the high bit set, taken from a palette (the widget's own,
// so a dark desktop theme gives a dark window colour; the application's by default).
#pragma once

#include <QColor>

#include "platform/ole/abi.h"

class QPalette;

namespace qtui {

QColor to_qcolor(ole::OLE_COLOR color, const QPalette& palette);
QColor to_qcolor(ole::OLE_COLOR color);
ole::OLE_COLOR from_qcolor(const QColor& color);

}  // namespace qtui
