// EventSink: an IDispatch sink for a control's event interface, for hosts and tests. It
// records every event with its arguments (dereferenced copies, in declaration order) and
// hands each to an optional handler, which sees the arguments as the source passed them:
// assigning through a VT_BYREF argument answers the source (a KeyAscii set to 0).
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "platform/container/com_object.h"
#include "platform/container/connection.h"  // sinks are connected with a Connection
#include "platform/ole/com_ptr.h"
#include "platform/ole/variant.h"

namespace container {

class EventSink final : public ComObject<EventSink, ole::IDispatch> {
 public:
  struct Event {
    ole::DISPID id;
    std::vector<ole::Variant> args;  // as they arrived, before the handler ran
  };
  // `args` in declaration order. A ComError thrown by the handler goes back to the source
  // as DISP_E_EXCEPTION.
  using Handler = std::function<void(ole::DISPID id, std::span<ole::VARIANT> args)>;

  // A sink that also answers QueryInterface for `events` (the source's event interface).
  static ole::ComPtr<EventSink> create(const ole::IID& events, Handler handler = nullptr);

  // ---- IUnknown, IDispatch ----
  ole::HRESULT QueryInterface(ole::REFIID iid, void** out) override;
  ole::HRESULT GetTypeInfoCount(ole::UINT* count) override;
  ole::HRESULT GetTypeInfo(ole::UINT index, ole::LCID lcid, ole::ITypeInfo** info) override;
  ole::HRESULT GetIDsOfNames(ole::REFIID iid, ole::LPOLESTR* names, ole::UINT count, ole::LCID lcid,
                             ole::DISPID* ids) override;
  ole::HRESULT Invoke(ole::DISPID id, ole::REFIID iid, ole::LCID lcid, ole::WORD flags,
                      ole::DISPPARAMS* params, ole::VARIANT* result, ole::EXCEPINFO* excepinfo,
                      ole::UINT* arg_err) override;

  const std::vector<Event>& events() const { return events_; }
  void clear() { events_.clear(); }
  void set_handler(Handler handler) { handler_ = std::move(handler); }

 private:
  friend class ComObject<EventSink, ole::IDispatch>;
  EventSink(const ole::IID& events, Handler handler)
      : events_iid_(events), handler_(std::move(handler)) {}
  ~EventSink() = default;

  ole::IID events_iid_;
  Handler handler_;
  std::vector<Event> events_;
};

}  // namespace container
