// No system windows here: the backends' windows are all our own.
#include "platform/ui/system_window_lock.h"

namespace ui {

bool system_window_lock(ole::HWND) noexcept {
  return true;
}

}  // namespace ui
