// The registry of what each window shows (see window_content.h).
#include "platform/ui/window_content.h"

#include <map>
#include <mutex>

#include "platform/ui/ui.h"

namespace ui {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<ole::HWND, WindowContent> contents;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// The window table says whether hwnd is live, under its own lock. A release that comes
// between the entry's recording and the second look has cleared it already or finds it
// cleared here, so no entry outlives its window.
void set_window_content(ole::HWND hwnd, WindowContent content) {
  if (!is_window(hwnd)) return;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.contents[hwnd] = content;
  }
  if (!is_window(hwnd)) clear_window_content(hwnd);
}

void clear_window_content(ole::HWND hwnd) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.contents.erase(hwnd);
}

WindowContent window_content(ole::HWND hwnd) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.contents.find(hwnd);
  return it == r.contents.end() ? WindowContent{} : it->second;
}

}  // namespace ui
