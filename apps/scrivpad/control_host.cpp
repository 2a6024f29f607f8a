// The host's form over the class loader, the view's access to a control's parts, and the
// event connection.
#include "apps/scrivpad/control_host.h"

#include "platform/container/view_access.h"
#include "platform/ole/com_error.h"
#include "platform/ole/typelib_abi.h"

namespace scrivpad {

namespace {

ole::ComPtr<container::IScrivoraViewAccess> view_access(ole::IUnknown* control) {
  if (!control) return {};
  return ole::ComPtr<ole::IUnknown>(control).query<container::IScrivoraViewAccess>(
      container::IID_IScrivoraViewAccess);
}

// The control's default source interface, from its class's type information, the way
// any host finds it.
ole::IID events_of(ole::IUnknown* control) {
  auto class_info =
      ole::ComPtr<ole::IUnknown>(control).query<ole::IProvideClassInfo>(ole::IID_IProvideClassInfo);
  if (!class_info) throw ole::ComError(ole::E_NOINTERFACE, u"The control has no class information");
  ole::ComPtr<ole::ITypeInfo> coclass;
  ole::check(class_info->GetClassInfo(coclass.put()));
  ole::TYPEATTR* attr = nullptr;
  ole::check(coclass->GetTypeAttr(&attr));
  const ole::WORD implemented = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  for (ole::UINT i = 0; i < implemented; ++i) {
    ole::INT flags = 0;
    ole::check(coclass->GetImplTypeFlags(i, &flags));
    if (!(flags & ole::IMPLTYPEFLAG_FSOURCE) || !(flags & ole::IMPLTYPEFLAG_FDEFAULT)) continue;
    ole::HREFTYPE ref = 0;
    ole::check(coclass->GetRefTypeOfImplType(i, &ref));
    ole::ComPtr<ole::ITypeInfo> events;
    ole::check(coclass->GetRefTypeInfo(ref, events.put()));
    ole::check(events->GetTypeAttr(&attr));
    const ole::IID id = attr->guid;
    events->ReleaseTypeAttr(attr);
    return id;
  }
  throw ole::ComError(ole::E_NOINTERFACE, u"The control declares no default event interface");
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
  const ole::IID events = events_of(control);
  sink_ = container::EventSink::create(events, std::move(handler));
  connection_ = container::Connection(control, events, sink_.get());
}

}  // namespace scrivpad
