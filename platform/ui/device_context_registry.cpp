// Handles for device contexts: the host passes an HDC, the printing code finds the
// drawing surface behind it.
#include <map>
#include <mutex>

#include "platform/ui/ui.h"

namespace ui {

namespace {

// Maps numeric handles to drawing surfaces for the whole process, under one mutex. Lookup tries
// the registered entries first, then the optional resolver. The map holds bare pointers, so a
// surface must be unregistered before it is destroyed.
struct Registry {
  std::mutex mutex;
  std::map<ole::HDC, DeviceContext*> contexts;
  ole::HDC next = 0x20000;
  DeviceContextResolver resolver = nullptr;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

ole::HDC register_device_context(DeviceContext* dc) {
  if (!dc) return 0;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The first handle is 0x20001. After a wraparound, 0 (the failure value) and handles still
  // registered are skipped.
  do {
    ++r.next;
  } while (r.next == 0 || r.contexts.count(r.next));
  r.contexts.emplace(r.next, dc);
  return r.next;
}

void unregister_device_context(ole::HDC hdc) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.contexts.erase(hdc);
}

DeviceContext* device_context(ole::HDC hdc) {
  Registry& r = registry();
  DeviceContextResolver resolver = nullptr;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.contexts.find(hdc);
    if (it != r.contexts.end()) return it->second;
    // Copied out so the resolver runs unlocked and may call back into this registry.
    resolver = r.resolver;
  }
  return resolver && hdc != 0 ? resolver(hdc) : nullptr;
}

void set_device_context_resolver(DeviceContextResolver resolver) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.resolver = resolver;
}

}  // namespace ui
