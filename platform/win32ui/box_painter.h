// Drawing the rich text box's document with GDI from the box's own line layout: the
// background, the border, the selection, bullets and every run in its font and colour.
// The box's window draws with it, and so does a container that asks an inactive
// control to draw itself on a device context of its own (a print preview, a snapshot).
#pragma once

#include "platform/richtext/rich_text_box.h"
#include "platform/win32ui/gdi_measurer.h"
#include "platform/win32ui/windows_api.h"

namespace win32ui {

// Inner margin between the border and the text, pixels.
inline constexpr int Padding = 3;

// An OLE_COLOR (RGB, or a system colour index with the high bit set) as GDI's colour.
COLORREF to_colorref(ole::OLE_COLOR color);

struct PaintState {
  int scroll_x = 0, scroll_y = 0;  // pixels scrolled off to the left and the top
  bool focused = false;            // the selection shows with the focus (or HideSelection off)
  bool enabled = true;
  bool border = true;  // draw the BorderStyle's border (a window has it as its frame)
};

// Draws the box into `area` of `dc` (pixels of the device context, 15 twips each).
void paint_box(HDC dc, const RECT& area, richtext::RichTextBox& box, const GdiMeasurer& measurer,
               const PaintState& state);

// The border's width on each side for the box's BorderStyle, pixels.
int border_width(const richtext::RichTextBox& box);
// The 3D border GDI draws for BorderStyle 1, pixels on each side.
inline constexpr int BorderWidth = 2;

}  // namespace win32ui
