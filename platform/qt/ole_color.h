// Automation colours (OLE_COLOR) as Qt colours: an RGB value stored as 0x00BBGGRR, or
// a system colour index with the high bit set, taken from the application palette.
#pragma once

#include <QColor>

#include "platform/ole/abi.h"

namespace qtui {

QColor to_qcolor(ole::OLE_COLOR color);
ole::OLE_COLOR from_qcolor(const QColor& color);

}  // namespace qtui
