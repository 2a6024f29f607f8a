// The system's own draw lock for its windows (user32's LockWindowUpdate on Windows).
#pragma once

#include "platform/ole/abi.h"

namespace ui {

// Locks the system window `hwnd` against drawing, or unlocks the locked one (0); false
// when the system refuses. Where the system has no windows of its own this does nothing.
bool system_window_lock(ole::HWND hwnd) noexcept;

}  // namespace ui
