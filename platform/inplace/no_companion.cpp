// Without the platform's containers the control object has no companion: its own
// container layer talks to it through the site protocol.
#include "platform/inplace/companion.h"

namespace inplace {

std::unique_ptr<Companion> make_companion(ole::IUnknown*, ole::HWND) {
  return nullptr;
}

}  // namespace inplace
