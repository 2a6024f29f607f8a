// The in-process factory for Scrivora controls, and the event connection.
#include "apps/scrivpad/control_host.h"

#include "adapters/box_adapter.h"
#include "adapters/common_dialog_adapter.h"
#include "interface/scrivora_object.h"
#include "interface/surface.h"

namespace scrivpad {

ControlHost::ControlHost()
    : form_(std::make_unique<container::Form>(
          u"frmScrivpad", [this](std::u16string_view prog_id) { return create(prog_id); })) {}

ControlHost::~ControlHost() {
  form_.reset();
}

ole::ComPtr<ole::IUnknown> ControlHost::create_scrivora() {
  auto box = adapters::make_rich_text_box();
  scrivora::Box& raw = *box;
  Parts parts{&adapters::engine_of(raw), &adapters::extender_of(raw)};
  auto object = kelvane::ScrivoraObject::create(std::move(box), adapters::make_common_dialog());
  parts_[identity(object.get())] = parts;
  return object;
}

ole::ComPtr<ole::IUnknown> ControlHost::create(std::u16string_view prog_id) {
  if (prog_id == ScrivoraProgId) return create_scrivora();
  return container::Form::create_by_prog_id(prog_id);
}

ole::IUnknown* ControlHost::identity(ole::IUnknown* object) const {
  if (!object) return nullptr;
  ole::ComPtr<ole::IUnknown> unknown =
      ole::ComPtr<ole::IUnknown>(object).query<ole::IUnknown>(ole::IID_IUnknown);
  return unknown.get();
}

richtext::RichTextBox* ControlHost::engine_of(ole::IUnknown* control) const {
  auto it = parts_.find(identity(control));
  return it == parts_.end() ? nullptr : it->second.engine;
}

container::ChildExtender* ControlHost::extender_of(ole::IUnknown* control) const {
  auto it = parts_.find(identity(control));
  return it == parts_.end() ? nullptr : it->second.extender;
}

EventConnection::EventConnection(ole::IUnknown* control, container::EventSink::Handler handler)
    : sink_(container::EventSink::create(kelvane::DIID___Scrivora, std::move(handler))),
      connection_(control, kelvane::DIID___Scrivora, sink_.get()) {}

}  // namespace scrivpad
