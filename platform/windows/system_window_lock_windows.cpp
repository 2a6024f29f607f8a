// The draw lock of the system's windows: user32's LockWindowUpdate.
#include <cstdint>

#include "platform/ui/system_window_lock.h"
#include "platform/windows/win32.h"

namespace ui {

bool system_window_lock(ole::HWND hwnd) noexcept {
  // A window handle's value fits in 32 bits (the system sign-extends it).
  const auto window =
      reinterpret_cast<::HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(hwnd)));
  return ::LockWindowUpdate(hwnd == 0 ? nullptr : window) != FALSE;
}

}  // namespace ui
