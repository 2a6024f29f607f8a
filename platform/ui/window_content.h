// What a window of this layer shows, for a toolkit's view of it. The owner of a window that
// shows a rich text box (the control's box, made with its hosting surface) records it
// here under the window's handle; a host that knows only the control's window (from its
// IOleWindow) hands that handle to the view, which finds here the box to draw and feed
// input to. Like device contexts, the registry does not own what it holds: the owner
// clears the entry before the parts go, and releasing the window clears it too.
#pragma once

#include "platform/ole/abi.h"

namespace richtext {
class RichTextBox;
}
namespace container {
class ChildExtender;
}

namespace ui {

struct WindowContent {
  richtext::RichTextBox* box = nullptr;
  // The hosting surface the box was placed with (Enabled, ToolTipText, Tag, Validate);
  // null for a box on its own.
  container::ChildExtender* surface = nullptr;
};

// Records what a live window shows, replacing what it showed before. A handle that is not
// a live window (allocate_window) records nothing.
void set_window_content(ole::HWND hwnd, WindowContent content);
void clear_window_content(ole::HWND hwnd);
// What the window shows: an empty WindowContent (box null) for a window that shows no
// box, a released window or 0.
WindowContent window_content(ole::HWND hwnd);

}  // namespace ui
