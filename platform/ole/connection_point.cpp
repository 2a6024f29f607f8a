// Connection points and their container; see connection_point.h.
#include "platform/ole/connection_point.h"

#include <new>

#include "platform/ole/com_error.h"

namespace ole {
namespace {

// A snapshot enumerator over references of type Item, shared by both enumerations.
template <class Interface, class Item, class Element>
class SnapshotEnum final : public Interface {
 public:
  // iid is the enumerator interface that QueryInterface answers besides IUnknown. No references
  // are taken here for CONNECTDATA items; EnumConnections adds them once construction has
  // succeeded.
  SnapshotEnum(std::vector<Item> items, const IID& iid, std::size_t position = 0)
      : items_(std::move(items)), iid_(iid), position_(position) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == iid_) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return ++refs_; }
  ULONG Release() noexcept override {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  HRESULT Next(ULONG count, Element* out, ULONG* fetched) noexcept override {
    // fetched may be null only when count is 1, where the return code alone tells whether an item
    // was delivered.
    if (!out || (!fetched && count != 1)) return E_POINTER;
    ULONG n = 0;
    for (; n < count && position_ < items_.size(); ++n, ++position_)
      out[n] = hand_out(items_[position_]);
    if (fetched) *fetched = n;
    // S_FALSE marks a short batch. With three items and position 2, Next(2) delivers one, sets
    // fetched to 1 and returns S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) noexcept override {
    // Clamping to what is left keeps position_ within the list. With five items at position 3,
    // Skip(4) finds 2 left, moves to 5 and returns S_FALSE.
    std::size_t left = items_.size() - position_;
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() noexcept override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return guarded([&] { *out = new SnapshotEnum(items_, iid_, position_); });
  }

 private:
  // Both overloads add a reference that the caller of Next must release; the item type picks the
  // overload.
  static CONNECTDATA hand_out(const CONNECTDATA& d) {
    d.pUnk->AddRef();
    return d;
  }
  static IConnectionPoint* hand_out(const ComPtr<ConnectionPoint>& p) {
    p->AddRef();
    return p.get();
  }

  ~SnapshotEnum() {
    // CONNECTDATA holds a bare pointer and needs an explicit Release, whereas ComPtr items release
    // themselves with the vector.
    if constexpr (std::is_same_v<Item, CONNECTDATA>)
      for (CONNECTDATA& d : items_) d.pUnk->Release();
  }

  std::atomic<ULONG> refs_{1};
  std::vector<Item> items_;
  IID iid_;
  std::size_t position_;
};

using ConnectionsEnum = SnapshotEnum<IEnumConnections, CONNECTDATA, CONNECTDATA>;
using PointsEnum = SnapshotEnum<IEnumConnectionPoints, ComPtr<ConnectionPoint>, IConnectionPoint*>;

}  // namespace

// ---- ConnectionPoint ----------------------------------------------------------------------

ComPtr<ConnectionPoint> ConnectionPoint::create(IUnknown* container, const IID& iid) {
  // attach adopts the new object without another AddRef.
  return ComPtr<ConnectionPoint>::attach(new ConnectionPoint(container, iid));
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ConnectionPoint::AddRef() noexcept {
  return ++refs_;
}

ULONG ConnectionPoint::Release() noexcept {
  // The count is kept in a local because refs_ is gone after the delete.
  ULONG r = --refs_;
  if (r == 0) delete this;
  return r;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) noexcept {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // container_ is null once detach has run, which can happen while a client still holds this
  // point.
  if (!container_) return E_UNEXPECTED;
  return container_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(out));
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) noexcept {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  ComPtr<IUnknown> outgoing;
  // The sink is stored as the pointer it returns for iid_, not as the one passed in; raise depends
  // on this when it casts to IDispatch. A success with a null pointer is refused as well.
  if (FAILED(sink->QueryInterface(iid_, outgoing.put_void())) || !outgoing)
    return CONNECT_E_CANNOTCONNECT;
  return guarded([&] {
    // Cookie 0 is never issued, so it can mean "not connected". After 0xFFFFFFFF the counter wraps
    // to 0; the next Advise then tries 1, and takes 2 if 1 is still in use.
    DWORD c = next_cookie_;
    while (c == 0 || connected(c)) ++c;  // skips 0 when the counter wraps
    sinks_.push_back(Sink{c, std::move(outgoing)});
    // Reached only if push_back succeeded; when it throws, the counter is unchanged and the
    // caller's cookie stays 0.
    next_cookie_ = c + 1;
    *cookie = c;
  });
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) noexcept {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->cookie == cookie) {
      // Release after the erase: the sink's Release may re-enter this point.
      ComPtr<IUnknown> gone = std::move(it->sink);
      sinks_.erase(it);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  return guarded([&] {
    std::vector<CONNECTDATA> items;
    items.reserve(sinks_.size());
    for (const Sink& s : sinks_) items.push_back(CONNECTDATA{s.sink.get(), s.cookie});
    // Up to here the items are plain pointer copies, so if this allocation throws there are no
    // references to give back.
    auto* e = new ConnectionsEnum(std::move(items), IID_IEnumConnections);
    // The enumerator holds its own references from here on.
    for (const Sink& s : sinks_) s.sink->AddRef();
    *out = e;
  });
}

bool ConnectionPoint::connected(DWORD cookie) const noexcept {
  for (const Sink& s : sinks_)
    if (s.cookie == cookie) return true;
  return false;
}

void ConnectionPoint::for_each_sink(const std::function<void(IUnknown*)>& fn) {
  // A handler may drop the last outside reference to this point, yet the loop below still reads
  // sinks_ through connected().
  ComPtr<ConnectionPoint> keep_alive(this);
  // The copy holds a reference to each sink and lets handlers call Advise or Unadvise during the
  // loop. If sink 1 disconnects sink 2, connected() makes the loop skip 2; a sink added meanwhile
  // is first called on the next event.
  const std::vector<Sink> snapshot = sinks_;
  for (const Sink& s : snapshot)
    if (connected(s.cookie)) fn(s.sink.get());
}

// Every sink still connected gets the event even when an earlier one fails; the result is the
// first failure, or S_OK if there was none.
HRESULT ConnectionPoint::raise(DISPID dispid, DISPPARAMS& params, LCID lcid) {
  HRESULT first_failure = S_OK;
  for_each_sink([&](IUnknown* sink) {
    auto* d = static_cast<IDispatch*>(sink);  // the sink answered the dispatch interface
    EXCEPINFO info{};
    UINT arg_error = 0;
    HRESULT h =
        d->Invoke(dispid, GUID_NULL, lcid, DISPATCH_METHOD, &params, nullptr, &info, &arg_error);
    // The caller of Invoke owns these strings. Those the sink left alone are still null from the
    // initialisation, and SysFreeString ignores null.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    if (FAILED(h) && SUCCEEDED(first_failure)) first_failure = h;
  });
  return first_failure;
}

// Cuts the point off from its container, since clients may keep the point longer. The sinks are
// released when the local vector goes out of scope, so one that calls back in finds an empty list.
void ConnectionPoint::detach() noexcept {
  container_ = nullptr;
  std::vector<Sink> gone;
  gone.swap(sinks_);  // released after the point no longer lists them
}

// ---- ConnectionPointContainer --------------------------------------------------------------

ConnectionPointContainer::~ConnectionPointContainer() {
  for (auto& p : points_) p->detach();
}

// Adding the same iid twice returns the existing point. The reference stays valid as points_
// grows, because the vector holds pointers to the points and not the points themselves.
ConnectionPoint& ConnectionPointContainer::add(const IID& iid) {
  if (ConnectionPoint* p = find(iid)) return *p;
  points_.push_back(ConnectionPoint::create(owner_, iid));
  return *points_.back();
}

// The pointer is borrowed; FindConnectionPoint adds the reference its caller needs.
ConnectionPoint* ConnectionPointContainer::find(const IID& iid) const noexcept {
  for (const auto& p : points_)
    if (p->iid() == iid) return p.get();
  return nullptr;
}

HRESULT ConnectionPointContainer::QueryInterface(REFIID riid, void** ppv) noexcept {
  // Identity and lifetime are the owner's: a reference taken on the container is counted on the
  // owner, and the owner decides which interfaces are offered.
  return owner_->QueryInterface(riid, ppv);
}
ULONG ConnectionPointContainer::AddRef() noexcept {
  return owner_->AddRef();
}
ULONG ConnectionPointContainer::Release() noexcept {
  return owner_->Release();
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Copying points_ adds a reference to each point, so the enumerator stays usable if the
  // container goes away first.
  return guarded([&] { *out = new PointsEnum(points_, IID_IEnumConnectionPoints); });
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID riid,
                                                      IConnectionPoint** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  ConnectionPoint* p = find(riid);
  if (!p) return CONNECT_E_NOCONNECTION;
  p->AddRef();
  *out = p;
  return S_OK;
}

}  // namespace ole
