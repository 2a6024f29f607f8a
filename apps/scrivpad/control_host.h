// Hosting Scrivora controls: a container form whose controls come from the registry's
// class loader (kelvane.Scrivora from the registered kelvane.ocx), and the view's way in
// to a placed control's rich text box and hosting surface through the control's
// IScrivoraViewAccess. The ocx must be registered first (see registration.h).
#pragma once

#include <memory>
#include <string_view>

#include "platform/container/event_sink.h"
#include "platform/container/form.h"
#include "platform/ole/com_ptr.h"

namespace richtext {
class RichTextBox;
}
namespace container {
class ChildExtender;
}

namespace scrivpad {

inline constexpr std::u16string_view ScrivoraProgId = u"kelvane.Scrivora";

class ControlHost {
 public:
  ControlHost();
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  container::Form& form() { return *form_; }

  // The rich text box and hosting surface inside a Scrivora control; null for any other
  // object (or a control that does not offer them). Valid while the control lives.
  static richtext::RichTextBox* engine_of(ole::IUnknown* control);
  static container::ChildExtender* extender_of(ole::IUnknown* control);

 private:
  std::unique_ptr<container::Form> form_;
};

// An event sink connected to a control's event interface for as long as it lives.
class EventConnection {
 public:
  EventConnection(ole::IUnknown* control, container::EventSink::Handler handler);
  container::EventSink& sink() { return *sink_; }

 private:
  ole::ComPtr<container::EventSink> sink_;
  container::Connection connection_;
};

}  // namespace scrivpad
