// The event sink: the source's event interface read from its class information, a small
// IDispatch that calls handlers by DISPID, and the connection point's cookie.
#include "platform/ole/event_binding.h"

#include <atomic>
#include <map>
#include <new>
#include <utility>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/typelib_abi.h"

namespace ole {

// Connects handlers to a COM object's events. The constructor finds the default source interface,
// reads its events into the state, then advises a Sink on the matching connection point. From then
// on the source calls Sink::Invoke, which looks up the handler by DISPID and runs it, then the
// catch-all one. The binding owns the state and the sink only observes it, so disconnect can end
// delivery even while the source still holds the sink.
struct EventBinding::State {
  // Must be set before Advise, because the sink's QueryInterface compares against it.
  IID iid{};
  std::vector<EventInfo> events;
  std::map<DISPID, Handler> handlers;
  AnyHandler any;
  ComPtr<IConnectionPoint> point;
  // Zero means not advised; connected and disconnect both test it.
  DWORD cookie = 0;
};

// Holds the state through a shared pointer, so a source that keeps the sink past the
// binding's end calls nothing.
class EventBinding::Sink final : public IDispatch {
 public:
  Sink(std::shared_ptr<State> state) : state_(std::move(state)) {}  // NOLINT

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    const auto state = state_.lock();
    // A source may ask for its own event interface instead of IDispatch; the same pointer serves,
    // since events come through Invoke. Once the state is gone, that IID is refused.
    if (riid == IID_IUnknown || riid == IID_IDispatch || (state && riid == state->iid)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;  // events arrive by DISPID
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT*) override {
    if (result) VariantInit(result);
    const auto state = state_.lock();
    // A late event after disconnect is accepted and ignored, so the source sees no error.
    if (!state) return S_OK;
    try {
      // DISPPARAMS holds the arguments last first; these copies keep pointing at the
      // source's variables for VT_BYREF arguments.
      std::vector<VARIANT> args;
      if (params && params->cArgs) {
        if (!params->rgvarg) return E_POINTER;
        // For an event (a, b, c) rgvarg holds c, b, a; i runs 2, 1, 0 and args becomes a, b, c.
        // Testing before the decrement lets the unsigned index stop at zero.
        for (UINT i = params->cArgs; i-- > 0;) args.push_back(params->rgvarg[i]);
      }
      // Copies: a handler may rebind or drop the binding while it runs.
      Handler handler;
      if (auto it = state->handlers.find(id); it != state->handlers.end()) handler = it->second;
      // Taken before the named handler runs, so the catch-all still gets this event even if that
      // handler disconnects. The local state pointer keeps the event list alive meanwhile.
      AnyHandler any = state->any;
      if (handler) handler(args);
      if (any) {
        std::u16string name;
        // A DISPID missing from the type information is still reported, with an empty name.
        for (const EventInfo& e : state->events)
          if (e.id == id) name = e.name;
        any(id, name, args);
      }
      return S_OK;
    } catch (const ComError& e) {
      // Exceptions must not cross the COM call, so the error's details travel in EXCEPINFO and the
      // return code only points to them.
      fill_excepinfo(excepinfo, e.code(), e.description(), e.source());
      return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  ~Sink() = default;
  std::atomic<ULONG> refs_{1};
  // Weak on purpose: the state holds the connection point, and the source holds the sink, so a
  // strong pointer here would close a reference cycle.
  std::weak_ptr<State> state_;
};

ComPtr<ITypeInfo> default_source_info(IUnknown* source, IID* iid) {
  if (!source) throw ComError(E_POINTER, u"There is no object to connect to");
  auto class_info = ComPtr<IUnknown>(source).query<IProvideClassInfo>(IID_IProvideClassInfo);
  if (!class_info) throw ComError(E_NOINTERFACE, u"The object has no class information");
  ComPtr<ITypeInfo> coclass;
  check(class_info->GetClassInfo(coclass.put()));
  TYPEATTR* attr = nullptr;
  check(coclass->GetTypeAttr(&attr));
  // Copied out first, because attr may not be read after ReleaseTypeAttr.
  const WORD implemented = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < implemented; ++i) {
    INT flags = 0;
    check(coclass->GetImplTypeFlags(i, &flags));
    // A class can list several interfaces; only one flagged both as source and as default
    // qualifies, and the first such one wins.
    if (!(flags & IMPLTYPEFLAG_FSOURCE) || !(flags & IMPLTYPEFLAG_FDEFAULT)) continue;
    HREFTYPE ref = 0;
    check(coclass->GetRefTypeOfImplType(i, &ref));
    ComPtr<ITypeInfo> events;
    check(coclass->GetRefTypeInfo(ref, events.put()));
    check(events->GetTypeAttr(&attr));
    if (iid) *iid = attr->guid;
    events->ReleaseTypeAttr(attr);
    return events;
  }
  throw ComError(E_NOINTERFACE, u"The object declares no default event interface");
}

namespace {

std::vector<EventBinding::EventInfo> read_events(ITypeInfo* info) {
  TYPEATTR* attr = nullptr;
  check(info->GetTypeAttr(&attr));
  const WORD funcs = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  std::vector<EventBinding::EventInfo> out;
  for (UINT i = 0; i < funcs; ++i) {
    FUNCDESC* f = nullptr;
    check(info->GetFuncDesc(i, &f));
    EventBinding::EventInfo e{f->memid, {}, {}, {}};
    // The event's own name comes first, then one per parameter, so an event with two parameters
    // asks for three names. GetNames may return fewer, which leaves params shorter.
    const UINT wanted = UINT(f->cParams) + 1;
    info->ReleaseFuncDesc(f);
    std::vector<BSTR> names(wanted, nullptr);
    UINT got = 0;
    check(info->GetNames(e.id, names.data(), wanted, &got));
    for (UINT k = 0; k < got; ++k) {
      Bstr name = Bstr::attach(names[k]);
      if (k == 0)
        e.name = name.str();
      else
        e.params.push_back(name.str());
    }
    Bstr doc;
    // Help text is optional: a failure here leaves it empty, while a failure in the calls above
    // aborts the whole read.
    if (SUCCEEDED(info->GetDocumentation(e.id, nullptr, doc.put(), nullptr, nullptr)))
      e.help = doc.str();
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

EventBinding::EventBinding(IUnknown* source) : state_(std::make_shared<State>()) {
  ComPtr<ITypeInfo> info = default_source_info(source, &state_->iid);
  state_->events = read_events(info.get());
  auto container =
      ComPtr<IUnknown>(source).query<IConnectionPointContainer>(IID_IConnectionPointContainer);
  if (!container) throw ComError(E_NOINTERFACE, u"The object raises no events");
  check(container->FindConnectionPoint(state_->iid, state_->point.put()));
  // The sink is born with one reference, which attach takes over without adding another. When this
  // local pointer goes, the source's reference from Advise keeps the sink alive.
  auto sink = ComPtr<IDispatch>::attach(new Sink(state_));
  check(state_->point->Advise(sink.get(), &state_->cookie));
}

EventBinding::~EventBinding() {
  disconnect();
}

EventBinding::EventBinding(EventBinding&& other) noexcept : state_(std::move(other.state_)) {}

EventBinding& EventBinding::operator=(EventBinding&& other) noexcept {
  // Without this test, self-assignment would disconnect the binding and lose its state.
  if (this != &other) {
    disconnect();
    state_ = std::move(other.state_);
  }
  return *this;
}

void EventBinding::on(std::u16string_view name, Handler handler) {
  if (!state_) throw ComError(E_POINTER, u"The event binding is not connected");
  for (const EventInfo& e : state_->events)
    if (names_equal(e.name, name)) {
      // Stored by DISPID, so Invoke needs no name comparison. Binding an empty handler silences
      // the event, as Invoke skips empty ones.
      state_->handlers[e.id] = std::move(handler);
      return;
    }
  throw ComError(DISP_E_UNKNOWNNAME, u"The object raises no event named " + std::u16string(name));
}

void EventBinding::on_any(AnyHandler handler) {
  if (!state_) throw ComError(E_POINTER, u"The event binding is not connected");
  state_->any = std::move(handler);
}

const IID& EventBinding::events_iid() const {
  // Gives an unconnected binding something with static lifetime to return a reference to.
  static const IID none{};
  return state_ ? state_->iid : none;
}

const std::vector<EventBinding::EventInfo>& EventBinding::events() const {
  static const std::vector<EventInfo> none;
  return state_ ? state_->events : none;
}

// The view points into the state's event list, so it must not be used after disconnect or after
// the binding is assigned to.
std::u16string_view EventBinding::name_of(DISPID id) const {
  for (const EventInfo& e : events())
    if (e.id == id) return e.name;
  return {};
}

void EventBinding::disconnect() noexcept {
  if (!state_) return;
  // Unadvise comes first, while the point and cookie are still there to name the connection.
  if (state_->point && state_->cookie) state_->point->Unadvise(state_->cookie);
  state_->point.reset();
  state_->cookie = 0;
  state_->handlers.clear();
  state_->any = nullptr;
  // Drops the binding's share; from here the sink's lock fails, except for an Invoke already
  // running, which holds its own share until it returns.
  state_.reset();
}

bool EventBinding::connected() const noexcept {
  return state_ && state_->cookie != 0;
}

}  // namespace ole
