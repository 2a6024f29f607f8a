// System colour indexes mapped onto the palette roles that play the same part.
#include "platform/qt/ole_color.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>
#include <utility>

namespace qtui {
namespace {

constexpr ole::OLE_COLOR SystemColorBit = 0x80000000u;

struct SystemColor {
  ole::OLE_COLOR index;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// Indexes without a close palette role fall back to the window text colour.
constexpr std::array<SystemColor, 30> SystemColors{{
    {0, QPalette::Active, QPalette::Dark},             // scroll bar
    {1, QPalette::Active, QPalette::Window},           // desktop
    {2, QPalette::Active, QPalette::Highlight},        // active caption
    {3, QPalette::Inactive, QPalette::Window},         // inactive caption
    {4, QPalette::Active, QPalette::Window},           // menu
    {5, QPalette::Active, QPalette::Base},             // window background
    {6, QPalette::Active, QPalette::Shadow},           // window frame
    {7, QPalette::Active, QPalette::WindowText},       // menu text
    {8, QPalette::Active, QPalette::Text},             // window text
    {9, QPalette::Active, QPalette::HighlightedText},  // caption text
    {10, QPalette::Active, QPalette::Mid},             // active border
    {11, QPalette::Inactive, QPalette::Mid},           // inactive border
    {12, QPalette::Active, QPalette::Dark},            // application workspace
    {13, QPalette::Active, QPalette::Highlight},       // highlight
    {14, QPalette::Active, QPalette::HighlightedText},
    {15, QPalette::Active, QPalette::Button},  // button face
    {16, QPalette::Active, QPalette::Dark},    // button shadow
    {17, QPalette::Disabled, QPalette::Text},  // grey text
    {18, QPalette::Active, QPalette::ButtonText},
    {19, QPalette::Inactive, QPalette::WindowText},  // inactive caption text
    {20, QPalette::Active, QPalette::Light},         // button highlight
    {21, QPalette::Active, QPalette::Shadow},        // 3D dark shadow
    {22, QPalette::Active, QPalette::Midlight},      // 3D light
    {23, QPalette::Active, QPalette::ToolTipText},   // info text
    {24, QPalette::Active, QPalette::ToolTipBase},   // info background
    {26, QPalette::Active, QPalette::Link},          // hot-tracked item
    {27, QPalette::Active, QPalette::Highlight},     // active caption gradient
    {28, QPalette::Inactive, QPalette::Highlight},   // inactive caption gradient
    {29, QPalette::Active, QPalette::Highlight},     // menu highlight
    {30, QPalette::Active, QPalette::Window},        // menu bar
}};

}  // namespace

QColor to_qcolor(ole::OLE_COLOR color) {
  return to_qcolor(color, QGuiApplication::palette());
}

QColor to_qcolor(ole::OLE_COLOR color, const QPalette& palette) {
  if ((color & SystemColorBit) == 0) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
  }
  const ole::OLE_COLOR index = color & 0xFFFF;
  for (const SystemColor& entry : SystemColors) {
    if (entry.index == index) return palette.color(entry.group, entry.role);
  }
  return palette.color(QPalette::Active, QPalette::WindowText);
}

ole::OLE_COLOR from_qcolor(const QColor& color) {
  return ole::OLE_COLOR(color.red()) | (ole::OLE_COLOR(color.green()) << 8) |
         (ole::OLE_COLOR(color.blue()) << 16);
}

}  // namespace qtui
