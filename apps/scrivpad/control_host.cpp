// The host's form over the class loader, a control's window and what it shows, and the
// event connection.
#include "apps/scrivpad/control_host.h"

#include "platform/ole/event_binding.h"
#include "platform/ui/window_content.h"

namespace scrivpad {

ControlHost::ControlHost() : form_(std::make_unique<container::Form>(u"frmScrivpad")) {}

ControlHost::~ControlHost() {
  form_.reset();
}

ole::HWND ControlHost::window_of(ole::IUnknown* control) {
  if (!control) return 0;
  auto window = ole::ComPtr<ole::IUnknown>(control).query<ole::IOleWindow>(ole::IID_IOleWindow);
  ole::HWND hwnd = 0;
  if (!window || window->GetWindow(&hwnd) != ole::S_OK) return 0;
  return hwnd;
}

bool ControlHost::shows_box(ole::IUnknown* control) {
  return ui::window_content(window_of(control)).box != nullptr;
}

container::ChildExtender* ControlHost::surface_of(ole::IUnknown* control) {
  return ui::window_content(window_of(control)).surface;
}

EventConnection::EventConnection(ole::IUnknown* control, container::EventSink::Handler handler) {
  // The control's default source interface, from its class's type information, the way
  // any host finds it.
  ole::IID events{};
  ole::default_source_info(control, &events);
  sink_ = container::EventSink::create(events, std::move(handler));
  connection_ = container::Connection(control, events, sink_.get());
}

}  // namespace scrivpad
