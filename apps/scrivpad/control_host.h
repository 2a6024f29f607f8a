// Hosting Scrivora controls: a container form whose factory makes `kelvane.Scrivora`
// objects in this process, from the same class as kelvane.ocx and with the real rich text
// box and common dialog, so the view widget can draw the very box the control drives and
// the Qt backends serve its dialogs. Other ProgIDs go through the registry's class loader.
#pragma once

#include <map>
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

  // A new Scrivora control object (one reference), not placed anywhere yet.
  ole::ComPtr<ole::IUnknown> create_scrivora();

  // The rich text box and hosting surface inside a control this host created; null for
  // any other object.
  richtext::RichTextBox* engine_of(ole::IUnknown* control) const;
  container::ChildExtender* extender_of(ole::IUnknown* control) const;

 private:
  struct Parts {
    richtext::RichTextBox* engine;
    container::ChildExtender* extender;
  };
  ole::ComPtr<ole::IUnknown> create(std::u16string_view prog_id);
  ole::IUnknown* identity(ole::IUnknown* object) const;

  std::map<ole::IUnknown*, Parts> parts_;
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
