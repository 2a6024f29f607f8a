// The window-system seam used by the control and its dialogs: the draw lock, the
// message box, screen fonts and opening an address. Each call goes to the current
// backend: the headless one (default; scripted and recorded) or the Qt one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/abi.h"

namespace ui {

using ole::BOOL;
using ole::HWND;

// A new window handle, unique for the process (32-bit, never 0).
HWND allocate_window();
void release_window(HWND hwnd);

// Stops `hwnd` from being drawn until LockWindowUpdate(0). One window is locked at a
// time: locking a second while one is locked fails (returns 0). Unlocking when nothing
// is locked returns 0.
BOOL LockWindowUpdate(HWND hwnd);
HWND locked_window();  // 0 when none

// A modal message box with the text, an OK button and no caption of its own.
void MessageBox(std::u16string_view text);

// The families that fontconfig offers for the screen, empty names left out.
std::vector<std::u16string> screen_fonts();

}  // namespace ui
