// Window handles and the draw lock: one locked window at a time for the process.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/ui/system_window_lock.h"
#include "platform/ui/ui.h"
#include "platform/ui/window_content.h"

namespace ui {

namespace {

struct Subscription {
  int token;
  HWND hwnd;
  LockListener listener;
};

struct WindowState {
  std::mutex mutex;
  std::set<HWND> live;
  std::set<HWND> system;  // the system's windows among them
  HWND next = 0x10000;    // small values look like indices; start handles well above them
  HWND locked = 0;
  std::vector<Subscription> subscriptions;
  int next_token = 1;
};

WindowState& state() {
  static WindowState s;
  return s;
}

// Listeners run without the mutex held, so they may call back into this file.
void tell(HWND hwnd, LockChange change) {
  std::vector<LockListener> listeners;
  {
    std::lock_guard lock(state().mutex);
    for (const Subscription& s : state().subscriptions)
      if (s.hwnd == hwnd) listeners.push_back(s.listener);
  }
  for (const LockListener& l : listeners) l(hwnd, change);
}

}  // namespace

HWND allocate_window() {
  WindowState& s = state();
  std::lock_guard lock(s.mutex);
  // Skips 0 and handles still in use when the counter wraps.
  do {
    ++s.next;
  } while (s.next == 0 || s.live.count(s.next));
  s.live.insert(s.next);
  return s.next;
}

void release_window(HWND hwnd) {
  bool was_locked = false;
  {
    WindowState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.live.erase(hwnd)) return;
    s.system.erase(hwnd);
    if (s.locked == hwnd) {
      s.locked = 0;
      was_locked = true;
    }
  }
  clear_window_content(hwnd);
  if (was_locked) tell(hwnd, LockChange::Unlocked);
}

bool is_window(HWND hwnd) {
  WindowState& s = state();
  std::lock_guard lock(s.mutex);
  return s.live.count(hwnd) != 0;
}

BOOL LockWindowUpdate(HWND hwnd) {
  WindowState& s = state();
  HWND changed = 0;
  LockChange change = LockChange::Locked;
  {
    std::lock_guard lock(s.mutex);
    if (hwnd == 0) {
      if (s.locked == 0) return 0;
      if (s.system.count(s.locked)) system_window_lock(0);
      changed = s.locked;
      change = LockChange::Unlocked;
      s.locked = 0;
    } else {
      if (s.locked != 0 || !s.live.count(hwnd)) return 0;
      if (s.system.count(hwnd) && !system_window_lock(hwnd)) return 0;
      s.locked = hwnd;
      changed = hwnd;
    }
  }
  tell(changed, change);
  return 1;
}

void adopt_system_window(HWND hwnd) {
  if (hwnd == 0) return;
  WindowState& s = state();
  std::lock_guard lock(s.mutex);
  s.live.insert(hwnd);
  s.system.insert(hwnd);
}

HWND locked_window() {
  std::lock_guard lock(state().mutex);
  return state().locked;
}

int subscribe_lock(HWND hwnd, LockListener listener) {
  WindowState& s = state();
  std::lock_guard lock(s.mutex);
  const int token = s.next_token++;
  s.subscriptions.push_back({token, hwnd, std::move(listener)});
  return token;
}

void unsubscribe_lock(int token) {
  WindowState& s = state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.subscriptions, [&](const Subscription& x) { return x.token == token; });
}

}  // namespace ui
