// Hosting Scrivora controls: a container form whose controls come from the registry's
// class loader (kelvane.Scrivora from the registered kelvane.ocx), and a placed control's
// window (its IOleWindow), where the view finds the box to show. The ocx must be
// registered first (see registration.h).
#pragma once

#include <memory>
#include <string_view>

#include "platform/container/event_sink.h"
#include "platform/container/form.h"
#include "platform/ole/com_ptr.h"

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

  // A control's window, 0 for an object without one (or null).
  static ole::HWND window_of(ole::IUnknown* control);
  // Whether the control's window shows a rich text box: a Scrivora control a view can show.
  static bool shows_box(ole::IUnknown* control);
  // The hosting surface the control's box was placed with (its Tag is the file name the
  // control remembers); null when there is none. Valid while the control lives.
  static container::ChildExtender* surface_of(ole::IUnknown* control);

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
