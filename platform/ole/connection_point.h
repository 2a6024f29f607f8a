// Connection points: the outgoing side of an object. ConnectionPoint keeps the sinks
// advised for one outgoing interface, hands out cookies and raises events to them;
// ConnectionPointContainer is the IConnectionPointContainer an object embeds to offer its
// points.
//
// Raising is re-entrant: a sink may unadvise itself or any other sink, advise new ones or
// release the object that owns the point while an event is being raised. The raise walks
// a snapshot of the sinks connected when it started (each AddRef'd for the walk), skips
// those unadvised meanwhile, and keeps the point alive until it returns. Sinks advised
// during a raise get the next event, not this one.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"

namespace ole {

class SCRIVORA_OLE_API ConnectionPoint final : public IConnectionPoint {
 public:
  // container is the object whose IConnectionPointContainer offers this point. It is not
  // AddRef'd: the container owns the point, and a reference back would be a cycle. The
  // container calls detach() before it goes away (ConnectionPointContainer does).
  static ComPtr<ConnectionPoint> create(IUnknown* container, const IID& iid);

  HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG AddRef() noexcept override;
  ULONG Release() noexcept override;
  HRESULT GetConnectionInterface(IID* iid) noexcept override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) noexcept override;
  // The sink is queried for the outgoing interface (CONNECT_E_CANNOTCONNECT when it lacks
  // it) and that reference is kept. Cookies are never 0.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) noexcept override;
  HRESULT Unadvise(DWORD cookie) noexcept override;  // CONNECT_E_NOCONNECTION for a bad cookie
  HRESULT EnumConnections(IEnumConnections** out) noexcept override;

  const IID& iid() const noexcept { return iid_; }
  std::size_t sink_count() const noexcept { return sinks_.size(); }
  // Calls fn with each sink (as the outgoing interface's pointer) in advise order.
  void for_each_sink(const std::function<void(IUnknown*)>& fn);
  // For a dispatch interface: Invoke(dispid, DISPATCH_METHOD, params) on every sink.
  // Returns S_OK, or the first failure of a sink (the others are still called).
  HRESULT raise(DISPID dispid, DISPPARAMS& params, LCID lcid = LOCALE_USER_DEFAULT);
  // The container is going away: forget it and release every sink.
  void detach() noexcept;

 private:
  ConnectionPoint(IUnknown* container, const IID& iid) : container_(container), iid_(iid) {}
  ~ConnectionPoint() = default;
  bool connected(DWORD cookie) const noexcept;

  struct Sink {
    DWORD cookie;
    ComPtr<IUnknown> sink;  // the pointer the sink gave for iid_
  };

  std::atomic<ULONG> refs_{1};
  IUnknown* container_;  // not owned; null once detached
  IID iid_;
  std::vector<Sink> sinks_;  // in advise order
  DWORD next_cookie_ = 1;
};

// Embedded in an object that offers connection points. Its IUnknown is the owner's (every
// QueryInterface, AddRef and Release goes to owner), so the owner may return &container
// from its QueryInterface for IID_IConnectionPointContainer.
class SCRIVORA_OLE_API ConnectionPointContainer final : public IConnectionPointContainer {
 public:
  explicit ConnectionPointContainer(IUnknown* owner) : owner_(owner) {}
  ~ConnectionPointContainer();  // detaches every point
  ConnectionPointContainer(const ConnectionPointContainer&) = delete;
  ConnectionPointContainer& operator=(const ConnectionPointContainer&) = delete;

  // Adds the point for an outgoing interface (or returns the one there is).
  ConnectionPoint& add(const IID& iid);
  ConnectionPoint* find(const IID& iid) const noexcept;

  HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG AddRef() noexcept override;
  ULONG Release() noexcept override;
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) noexcept override;
  // CONNECT_E_NOCONNECTION for an interface the object does not raise.
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) noexcept override;

 private:
  IUnknown* owner_;
  std::vector<ComPtr<ConnectionPoint>> points_;
};

}  // namespace ole
