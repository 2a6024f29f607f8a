// The font object's property-change connection point.
#include "platform/font/font_notify_point.h"

#include <algorithm>

#include "platform/font/font_enumerators.h"
#include "platform/ole/com_error.h"

namespace font {

using namespace ole;

HRESULT FontNotifyPoint::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *ppv = static_cast<IConnectionPoint*>(this);
    // This counts on the font itself, so holding the connection point keeps the whole font alive.
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT FontNotifyPoint::GetConnectionInterface(IID* iid) noexcept {
  if (!iid) return E_POINTER;
  *iid = IID_IPropertyNotifySink;
  return S_OK;
}

HRESULT FontNotifyPoint::GetConnectionPointContainer(IConnectionPointContainer** out) noexcept {
  if (!out) return E_POINTER;
  *out = owner_;
  // owner_ is a plain pointer without a reference of its own, so the one the caller will release
  // is added here.
  owner_->AddRef();
  return S_OK;
}

HRESULT FontNotifyPoint::Advise(IUnknown* sink, DWORD* cookie) noexcept {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  // The cookie is already 0 here, so a refused sink leaves the caller with a value that differs
  // from the first cookies, which count up from 1.
  if (!sink) return E_POINTER;
  ComPtr<IPropertyNotifySink> notify;
  if (FAILED(sink->QueryInterface(IID_IPropertyNotifySink, notify.put_void())) || !notify)
    return CONNECT_E_CANNOTCONNECT;
  return guarded([&] {
    // The list grows before the number is used up. Two sinks get 1 and 2; after Unadvise(1) the
    // next gets 3, not 1 again. A sink advised twice has two entries and hears each change twice.
    connections_.push_back({next_cookie_, std::move(notify)});
    *cookie = next_cookie_++;
  });
}

HRESULT FontNotifyPoint::Unadvise(DWORD cookie) noexcept {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [&](const Connection& c) { return c.cookie == cookie; });
  if (it == connections_.end()) return CONNECT_E_NOCONNECTION;
  // Dropping the entry also releases its sink; a second Unadvise with the same cookie finds
  // nothing and returns CONNECT_E_NOCONNECTION.
  connections_.erase(it);
  return S_OK;
}

HRESULT FontNotifyPoint::EnumConnections(IEnumConnections** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  return guarded([&] {
    std::vector<CONNECTDATA> items;
    // The pointers are borrowed from connections_, which holds them until the enumerator's
    // constructor has taken its own references.
    for (const Connection& c : connections_) items.push_back({c.sink.get(), c.cookie});
    *out = new ConnectionsEnum(std::move(items));
  });
}

void FontNotifyPoint::notify_changed(DISPID dispid) {
  // A copy, so that handlers may change the list while it is being walked.
  std::vector<Connection> snapshot = connections_;
  // The copy holds references too, so a sink unadvised by an earlier handler stays alive and still
  // gets this call, while one advised meanwhile waits for the next change. Results are ignored, so
  // a failing sink does not stop the rest.
  for (const Connection& c : snapshot) c.sink->OnChanged(dispid);
}

}  // namespace font
