// The current backend, and the free functions of ui.h that go through it.
#include "platform/ui/backend.h"

#include <atomic>

#include "platform/ui/headless_backend.h"

namespace ui {

namespace {
std::atomic<Backend*> installed{nullptr};
}

Backend& backend() {
  Backend* b = installed.load();
  return b ? *b : HeadlessBackend::instance();
}

void set_backend(Backend* b) {
  installed.store(b);
}

bool headless_active() {
  return installed.load() == nullptr;
}

Clipboard& clipboard() {
  return backend().clipboard();
}

void MessageBox(std::u16string_view text) {
  backend().message_box(text);
}

}  // namespace ui
