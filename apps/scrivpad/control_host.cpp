// The host's form over the class loader, the view's access to a control's parts, and the
// event connection.
#include "apps/scrivpad/control_host.h"

#include "platform/container/view_access.h"
#include "platform/ole/event_binding.h"

namespace scrivpad {

namespace {

ole::ComPtr<container::IScrivoraViewAccess> view_access(ole::IUnknown* control) {
  if (!control) return {};
  return ole::ComPtr<ole::IUnknown>(control).query<container::IScrivoraViewAccess>(
      container::IID_IScrivoraViewAccess);
}

}  // namespace

ControlHost::ControlHost() : form_(std::make_unique<container::Form>(u"frmScrivpad")) {}

ControlHost::~ControlHost() {
  form_.reset();
}

richtext::RichTextBox* ControlHost::engine_of(ole::IUnknown* control) {
  richtext::RichTextBox* engine = nullptr;
  if (auto access = view_access(control)) access->GetEngine(&engine);
  return engine;
}

container::ChildExtender* ControlHost::extender_of(ole::IUnknown* control) {
  container::ChildExtender* extender = nullptr;
  if (auto access = view_access(control)) access->GetExtender(&extender);
  return extender;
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
