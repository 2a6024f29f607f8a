// EventBinding: a host's event sink on an object's default source interface, found from the
// object's class information (IProvideClassInfo), with handlers bound by event name as the
// type information spells it (compared without regard to case). It stays advised until it
// is destroyed or disconnected.
//
// A handler gets the event's arguments in declaration order as the source passed them: a
// by-reference argument is VT_BYREF, and assign_by_ref (automation.h) through it answers
// the source (a KeyAscii set to 0 inserts nothing). A ComError thrown by a handler goes
// back to the source as DISP_E_EXCEPTION; nothing else escapes the sink.
//
//   ole::EventBinding events(box.object());
//   events.on(u"KeyPress", [](std::span<ole::VARIANT> a) {
//     ole::assign_by_ref(a[0], ole::Variant::from_i2(0));
//   });
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/typelib_abi.h"

namespace ole {

class SCRIVORA_OLE_API EventBinding {
 public:
  using Handler = std::function<void(std::span<VARIANT> args)>;
  // Every event, with its DISPID and its name from the type information.
  using AnyHandler =
      std::function<void(DISPID id, std::u16string_view name, std::span<VARIANT> args)>;

  struct EventInfo {
    DISPID id;
    std::u16string name;
    std::vector<std::u16string> params;
    std::u16string help;
  };

  EventBinding() = default;
  // Advises a sink on `source`'s default source interface; ComError when the object has no
  // class information, declares no events or refuses the connection.
  explicit EventBinding(IUnknown* source);
  ~EventBinding();
  EventBinding(EventBinding&& other) noexcept;
  EventBinding& operator=(EventBinding&& other) noexcept;

  // Binds `handler` to the event named `name` (replacing any earlier one);
  // ComError(DISP_E_UNKNOWNNAME) when the interface has no such event.
  void on(std::u16string_view name, Handler handler);
  // Called for every event, after the handler bound to its name.
  void on_any(AnyHandler handler);

  // The event interface and its events in declaration order.
  const IID& events_iid() const;
  const std::vector<EventInfo>& events() const;
  // The event's name; empty for a DISPID that is none of them.
  std::u16string_view name_of(DISPID id) const;

  void disconnect() noexcept;
  bool connected() const noexcept;

 private:
  struct State;
  class Sink;
  std::shared_ptr<State> state_;
};

// The IID and type information of `source`'s default source interface; ComError when the
// object does not describe one.
SCRIVORA_OLE_API ComPtr<ITypeInfo> default_source_info(IUnknown* source, IID* iid);

}  // namespace ole
