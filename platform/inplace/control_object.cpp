// In-place activation follows the container's protocol: CanInPlaceActivate, then
// OnInPlaceActivate, the container's window and the rectangles from GetWindowContext,
// the box's window created there; UI activation adds OnUIActivate and the active object
// on the frame and the document window. Sizes arrive in HIMETRIC (SetExtent) or pixels
// (SetObjectRects) and reach the control as twips.
// The system's headers (and their macros) come after every other header of the project.
// clang-format off
#include <cstring>
#include "platform/container/site_protocol.h"
#include "platform/inplace/companion.h"
#include "platform/ole/abi.h"
#include "platform/ole/trace.h"
#include "platform/ui/window_content.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/win32ui/win32_backend.h"
#include "platform/inplace/control_object.h"
#include "platform/inplace/stream_bag.h"
#include "platform/win32ui/gdi_device_context.h"
// clang-format on

namespace inplace {
namespace {

constexpr double TwipsPerPixel = 15.0;
constexpr double HimetricPerTwip = 2540.0 / 1440.0;
constexpr wchar_t ObjectName[] = L"Scrivora";

bool same(const ole::GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof b) == 0;
}
const GUID& as_guid(const ole::GUID& g) {
  return reinterpret_cast<const GUID&>(g);
}
const ole::GUID& as_ole(const GUID& g) {
  return reinterpret_cast<const ole::GUID&>(g);
}

template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Looks `iid` up on the object and keeps only the pointer: the part lives inside the
// object, so holding a reference would keep the object alive forever.
template <class T>
T* part_of(ole::IUnknown* identity, const ole::IID& iid) {
  void* p = nullptr;
  if (FAILED(identity->QueryInterface(iid, &p)) || !p) return nullptr;
  static_cast<ole::IUnknown*>(p)->Release();
  return static_cast<T*>(p);
}

// The calls a container makes, on the "host" trace channel.
void note(const char* call) {
  ole::trace(ole::TraceChannel::Host, [&] { return std::string(call); });
}

LONG to_himetric(double twips) {
  return LONG(twips * HimetricPerTwip + 0.5);
}

}  // namespace

std::unique_ptr<Companion> make_companion(ole::IUnknown* identity, ole::HWND box_window) {
  return std::make_unique<ControlObject>(identity, box_window);
}

ControlObject::ControlObject(ole::IUnknown* identity, ole::HWND box_window)
    : identity_(identity) {
  site_.owner = this;
  control_ = part_of<container::IScrivoraControl>(identity, container::IID_IScrivoraControl);
  bag_persist_ = part_of<ole::IPersistPropertyBag>(identity, ole::IID_IPersistPropertyBag);
  class_info_ = part_of<ole::IProvideClassInfo>(identity, ole::IID_IProvideClassInfo);
  points_ = part_of<ole::IConnectionPointContainer>(identity, ole::IID_IConnectionPointContainer);
  const ui::WindowContent content = ui::window_content(box_window);
  engine_ = content.box;
  extender_ = content.surface;
  // A printer's HDC that a host passes to PrintSelection is a real one here.
  win32ui::resolve_system_device_contexts();
  if (engine_) saved_revision_ = engine_->revision();
  // The control's designed size until the container gives one.
  extent_ = {to_himetric(4815), to_himetric(3645)};
}

ControlObject::~ControlObject() {
  window_.reset();
  if (control_) control_->SetSite(nullptr);
  if (advise_holder_) advise_holder_->Release();
  release(view_sink_);
  release(frame_);
  release(ui_window_);
  release(in_place_site_);
  release(client_site_);
}

ole::HRESULT ControlObject::query(const ole::IID& riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (same(riid, IID_IOleObject))
    *ppv = static_cast<IOleObject*>(this);
  else if (same(riid, IID_IOleWindow) || same(riid, IID_IOleInPlaceObject))
    *ppv = static_cast<IOleInPlaceObject*>(this);
  else if (same(riid, IID_IOleInPlaceActiveObject))
    *ppv = static_cast<IOleInPlaceActiveObject*>(this);
  else if (same(riid, IID_IOleControl))
    *ppv = static_cast<IOleControl*>(this);
  else if (same(riid, IID_IViewObject) || same(riid, IID_IViewObject2))
    *ppv = static_cast<IViewObject2*>(this);
  else if (same(riid, IID_IPersistStreamInit))
    *ppv = static_cast<IPersistStreamInit*>(this);
  else if (same(riid, IID_IProvideClassInfo2))
    *ppv = static_cast<IProvideClassInfo2*>(this);
  if (!*ppv) return E_NOINTERFACE;
  identity_->AddRef();
  return S_OK;
}

HRESULT ControlObject::QueryInterface(REFIID riid, void** ppv) {
  return identity_->QueryInterface(as_ole(riid), ppv);
}
ULONG ControlObject::AddRef() {
  return identity_->AddRef();
}
ULONG ControlObject::Release() {
  return identity_->Release();
}

// ---- The control's site ----

ole::HRESULT ControlObject::Site::QueryInterface(const ole::IID& riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == ole::IID_IUnknown || riid == container::IID_IScrivoraSite) {
    *ppv = static_cast<container::IScrivoraSite*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

ole::HRESULT ControlObject::Site::GetExtent(float* width, float* height) {
  if (!width || !height) return E_POINTER;
  *width = float(owner->extent_.cx / HimetricPerTwip);
  *height = float(owner->extent_.cy / HimetricPerTwip);
  return S_OK;
}

ole::HRESULT ControlObject::Site::OnPropertyChanged(ole::BSTR) {
  owner->dirty_ = true;
  owner->view_changed();
  return S_OK;
}

// The container events of the control: Initialize once, before the first of a client
// site, a new state or a loaded one.
HRESULT ControlObject::ensure_initialized() {
  if (initialized_ || !control_) return S_OK;
  initialized_ = true;
  control_->SetSite(&site_);
  return control_->OnInitialize();
}

void ControlObject::view_changed() {
  if (view_sink_ && (view_aspects_ & DVASPECT_CONTENT))
    view_sink_->OnViewChange(DVASPECT_CONTENT, -1);
}

IOleControlSite* ControlObject::control_site() {
  IOleControlSite* site = nullptr;
  if (client_site_)
    client_site_->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&site));
  return site;
}

void ControlObject::read_ambients() {
  IDispatch* ambient = nullptr;
  if (!client_site_ ||
      FAILED(client_site_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient))))
    return;
  VARIANT v;
  VariantInit(&v);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                                &v, nullptr, nullptr)) &&
      SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BOOL)))
    user_mode_ = v.boolVal != 0;
  VariantClear(&v);
  ambient->Release();
  // At design time the view shows the document but leaves input to the designer.
  if (window_) EnableWindow(window_->hwnd(), user_mode_);
}

// ---- IOleObject ----

HRESULT ControlObject::SetClientSite(IOleClientSite* site) {
  note("IOleObject::SetClientSite");
  return set_client_site(site);
}

HRESULT ControlObject::set_client_site(IOleClientSite* site) {
  if (site) site->AddRef();
  release(client_site_);
  client_site_ = site;
  if (!site) return S_OK;
  read_ambients();
  return ensure_initialized();
}

HRESULT ControlObject::GetClientSite(IOleClientSite** site) {
  note("IOleObject::GetClientSite");
  if (!site) return E_POINTER;
  *site = client_site_;
  if (client_site_) client_site_->AddRef();
  return S_OK;
}

HRESULT ControlObject::SetHostNames(LPCOLESTR, LPCOLESTR) {
  note("IOleObject::SetHostNames");
  return S_OK;
}

HRESULT ControlObject::Close(DWORD) {
  note("IOleObject::Close");
  deactivate_in_place();
  if (advise_holder_) advise_holder_->SendOnClose();
  return S_OK;
}

HRESULT ControlObject::SetMoniker(DWORD, IMoniker*) {
  note("IOleObject::SetMoniker");
  return E_NOTIMPL;
}
HRESULT ControlObject::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  note("IOleObject::GetMoniker");
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}
HRESULT ControlObject::InitFromData(IDataObject*, BOOL, DWORD) {
  note("IOleObject::InitFromData");
  return E_NOTIMPL;
}
HRESULT ControlObject::GetClipboardData(DWORD, IDataObject** data) {
  note("IOleObject::GetClipboardData");
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlObject::DoVerb(LONG verb, LPMSG, IOleClientSite* active_site, LONG, HWND parent,
                              LPCRECT position) {
  note("IOleObject::DoVerb");
  if (active_site && !client_site_) set_client_site(active_site);
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
      return activate(true, parent, position);
    case OLEIVERB_INPLACEACTIVATE:
      return activate(false, parent, position);
    case OLEIVERB_HIDE:
      deactivate_ui();
      if (window_) ShowWindow(window_->hwnd(), SW_HIDE);
      return S_OK;
    case OLEIVERB_DISCARDUNDOSTATE:
      return S_OK;
    case OLEIVERB_OPEN:
      // The control has no window of its own outside its container.
      return OLEOBJ_S_CANNOT_DOVERB_NOW;
    default:
      return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
  }
}

HRESULT ControlObject::activate(bool ui_active, HWND parent, LPCRECT position) {
  if (!engine_) return E_UNEXPECTED;
  if (!window_) {
    RECT pos{}, clip{};
    if (client_site_ && !in_place_site_)
      client_site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&in_place_site_));
    if (in_place_site_) {
      if (in_place_site_->CanInPlaceActivate() != S_OK) {
        release(in_place_site_);
        return E_FAIL;
      }
      in_place_site_->OnInPlaceActivate();
      HWND container = nullptr;
      OLEINPLACEFRAMEINFO info{};
      info.cb = sizeof(info);
      release(frame_);
      release(ui_window_);
      if (FAILED(in_place_site_->GetWindow(&container)) ||
          FAILED(in_place_site_->GetWindowContext(&frame_, &ui_window_, &pos, &clip, &info))) {
        in_place_site_->OnInPlaceDeactivate();
        release(in_place_site_);
        return E_FAIL;
      }
      parent = container;
    } else if (parent && position) {
      pos = *position;  // a container without an in-place site gives its window directly
    } else {
      return E_INVALIDARG;
    }
    win32ui::use_windows_for_dialogs();
    window_ = std::make_unique<win32ui::BoxWindow>(*engine_, extender_, parent, pos, this);
    if (!window_->hwnd()) {
      window_.reset();
      if (in_place_site_) in_place_site_->OnInPlaceDeactivate();
      release(in_place_site_);
      return E_FAIL;
    }
    if (!user_mode_) EnableWindow(window_->hwnd(), FALSE);
    resize_to(pos);
  }
  ShowWindow(window_->hwnd(), SW_SHOW);
  if (ui_active && !ui_active_) {
    ui_active_ = true;
    if (in_place_site_) in_place_site_->OnUIActivate();
    auto* active = static_cast<IOleInPlaceActiveObject*>(this);
    if (frame_) frame_->SetActiveObject(active, ObjectName);
    if (ui_window_) ui_window_->SetActiveObject(active, ObjectName);
    if (frame_) frame_->SetBorderSpace(nullptr);
    if (ui_window_) ui_window_->SetBorderSpace(nullptr);
    if (GetFocus() != window_->hwnd()) SetFocus(window_->hwnd());
  }
  return S_OK;
}

// The control's extent follows its window; the control lays its box over it.
void ControlObject::resize_to(const RECT& position) {
  const SIZEL now{to_himetric((position.right - position.left) * TwipsPerPixel),
                  to_himetric((position.bottom - position.top) * TwipsPerPixel)};
  const bool changed = now.cx != extent_.cx || now.cy != extent_.cy;
  extent_ = now;
  if (changed && control_) control_->OnResize();
}

HRESULT ControlObject::EnumVerbs(IEnumOLEVERB** verbs) {
  note("IOleObject::EnumVerbs");
  if (!verbs) return E_POINTER;
  CLSID clsid{};
  if (!bag_persist_ || FAILED(bag_persist_->GetClassID(reinterpret_cast<ole::CLSID*>(&clsid))))
    return E_UNEXPECTED;
  return OleRegEnumVerbs(clsid, verbs);
}

HRESULT ControlObject::Update() {
  note("IOleObject::Update");
  return S_OK;
}
HRESULT ControlObject::IsUpToDate() {
  note("IOleObject::IsUpToDate");
  return S_OK;
}
HRESULT ControlObject::GetUserClassID(CLSID* clsid) {
  note("IOleObject::GetUserClassID");
  if (!clsid) return E_POINTER;
  if (!bag_persist_) return E_UNEXPECTED;
  return bag_persist_->GetClassID(reinterpret_cast<ole::CLSID*>(clsid));
}
HRESULT ControlObject::GetUserType(DWORD, LPOLESTR* name) {
  note("IOleObject::GetUserType");
  if (name) *name = nullptr;
  return OLE_S_USEREG;
}

HRESULT ControlObject::SetExtent(DWORD aspect, SIZEL* size) {
  note("IOleObject::SetExtent");
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  if (size->cx < 0 || size->cy < 0) return E_INVALIDARG;
  const bool changed = size->cx != extent_.cx || size->cy != extent_.cy;
  extent_ = *size;
  if (changed && control_) control_->OnResize();
  return S_OK;
}

HRESULT ControlObject::GetExtent(DWORD aspect, SIZEL* size) {
  note("IOleObject::GetExtent");
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  *size = extent_;
  return S_OK;
}

HRESULT ControlObject::Advise(IAdviseSink* sink, DWORD* connection) {
  note("IOleObject::Advise");
  if (!advise_holder_ && FAILED(CreateOleAdviseHolder(&advise_holder_))) return E_OUTOFMEMORY;
  return advise_holder_->Advise(sink, connection);
}

HRESULT ControlObject::Unadvise(DWORD connection) {
  note("IOleObject::Unadvise");
  return advise_holder_ ? advise_holder_->Unadvise(connection) : OLE_E_NOCONNECTION;
}

HRESULT ControlObject::EnumAdvise(IEnumSTATDATA** advise) {
  note("IOleObject::EnumAdvise");
  if (!advise) return E_POINTER;
  *advise = nullptr;
  return advise_holder_ ? advise_holder_->EnumAdvise(advise) : S_OK;
}

HRESULT ControlObject::GetMiscStatus(DWORD, DWORD* status) {
  note("IOleObject::GetMiscStatus");
  if (!status) return E_POINTER;
  *status = MiscStatus;
  return S_OK;
}

HRESULT ControlObject::SetColorScheme(LOGPALETTE*) {
  note("IOleObject::SetColorScheme");
  return E_NOTIMPL;
}

// ---- IOleInPlaceObject, IOleInPlaceActiveObject ----

HRESULT ControlObject::GetWindow(HWND* hwnd) {
  note("IOleInPlaceObject::GetWindow");
  if (!hwnd) return E_POINTER;
  *hwnd = window_ ? window_->hwnd() : nullptr;
  return window_ ? S_OK : E_FAIL;
}

HRESULT ControlObject::ContextSensitiveHelp(BOOL) {
  note("IOleInPlaceObject::ContextSensitiveHelp");
  return E_NOTIMPL;
}

HRESULT ControlObject::InPlaceDeactivate() {
  note("IOleInPlaceObject::InPlaceDeactivate");
  return deactivate_in_place();
}

HRESULT ControlObject::deactivate_in_place() {
  if (!window_) return S_OK;
  deactivate_ui();
  window_.reset();
  if (in_place_site_) in_place_site_->OnInPlaceDeactivate();
  release(frame_);
  release(ui_window_);
  release(in_place_site_);
  return S_OK;
}

HRESULT ControlObject::UIDeactivate() {
  note("IOleInPlaceObject::UIDeactivate");
  return deactivate_ui();
}

HRESULT ControlObject::deactivate_ui() {
  if (!ui_active_) return S_OK;
  ui_active_ = false;
  if (frame_) frame_->SetActiveObject(nullptr, nullptr);
  if (ui_window_) ui_window_->SetActiveObject(nullptr, nullptr);
  if (in_place_site_) in_place_site_->OnUIDeactivate(FALSE);
  return S_OK;
}

HRESULT ControlObject::SetObjectRects(LPCRECT position, LPCRECT) {
  note("IOleInPlaceObject::SetObjectRects");
  if (!position) return E_POINTER;
  if (window_) window_->move(*position);
  resize_to(*position);
  return S_OK;
}

HRESULT ControlObject::ReactivateAndUndo() {
  note("IOleInPlaceObject::ReactivateAndUndo");
  return INPLACE_E_NOTUNDOABLE;
}

// Every key is the box's own (it wants Tab and Enter too), so the container's loop
// hands it on to the box's window.
HRESULT ControlObject::TranslateAccelerator(LPMSG) {
  note("IOleInPlaceActiveObject::TranslateAccelerator");
  return S_FALSE;
}
HRESULT ControlObject::OnFrameWindowActivate(BOOL) {
  note("IOleInPlaceActiveObject::OnFrameWindowActivate");
  return S_OK;
}
HRESULT ControlObject::OnDocWindowActivate(BOOL) {
  note("IOleInPlaceActiveObject::OnDocWindowActivate");
  return S_OK;
}
HRESULT ControlObject::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) {
  note("IOleInPlaceActiveObject::ResizeBorder");
  return S_OK;
}
HRESULT ControlObject::EnableModeless(BOOL) {
  note("IOleInPlaceActiveObject::EnableModeless");
  return S_OK;
}

void ControlObject::focus_changed(bool gained) {
  if (gained && !ui_active_ && window_) activate(true, nullptr, nullptr);
  if (IOleControlSite* site = control_site()) {
    site->OnFocus(gained);
    site->Release();
  }
}

void ControlObject::activation_requested() {
  if (!ui_active_ && window_) activate(true, nullptr, nullptr);
}

bool ControlObject::offer_accelerator(const MSG& message) {
  IOleControlSite* site = control_site();
  if (!site) return false;
  DWORD modifiers = 0;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= 1;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= 2;
  if (GetKeyState(VK_MENU) < 0) modifiers |= 4;
  MSG copy = message;
  const bool taken = site->TranslateAccelerator(&copy, modifiers) == S_OK;
  site->Release();
  return taken;
}

// ---- IOleControl ----

// No mnemonics; the box takes Enter and Escape for itself.
HRESULT ControlObject::GetControlInfo(CONTROLINFO* info) {
  note("IOleControl::GetControlInfo");
  if (!info) return E_POINTER;
  if (info->cb < sizeof(CONTROLINFO)) return E_INVALIDARG;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = CTRLINFO_EATS_RETURN | CTRLINFO_EATS_ESCAPE;
  return S_OK;
}

HRESULT ControlObject::OnMnemonic(MSG*) {
  note("IOleControl::OnMnemonic");
  return S_OK;
}

HRESULT ControlObject::OnAmbientPropertyChange(DISPID id) {
  note("IOleControl::OnAmbientPropertyChange");
  if (id == DISPID_AMBIENT_USERMODE || id == DISPID_UNKNOWN) read_ambients();
  return S_OK;
}

// Events go out whether frozen or not: the box obeys what the handlers leave in the
// by-reference arguments, so holding them back would change what the user's keys do.
HRESULT ControlObject::FreezeEvents(BOOL freeze) {
  note("IOleControl::FreezeEvents");
  frozen_ += freeze ? 1 : (frozen_ > 0 ? -1 : 0);
  return S_OK;
}

// ---- IViewObject2 ----

HRESULT ControlObject::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc,
                            LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                            ULONG_PTR) {
  note("IViewObject2::Draw");
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!dc || !bounds) return E_INVALIDARG;
  if (!engine_) return E_UNEXPECTED;
  const RECT area{bounds->left, bounds->top, bounds->right, bounds->bottom};
  if (window_) {
    window_->draw(dc, area);
    return S_OK;
  }
  // Not active: the box is laid out with screen fonts for the drawing.
  if (!inactive_measurer_) {
    inactive_measurer_ = std::make_shared<win32ui::GdiMeasurer>();
    engine_->set_measurer(inactive_measurer_);
  }
  engine_->set_wrap_width(
      int((area.right - area.left - 2 * win32ui::Padding - 2 * win32ui::border_width(*engine_)) *
          TwipsPerPixel));
  win32ui::paint_box(dc, area, *engine_, *inactive_measurer_, win32ui::PaintState{});
  return S_OK;
}

HRESULT ControlObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  note("IViewObject2::GetColorSet");
  if (colors) *colors = nullptr;
  return S_FALSE;
}
HRESULT ControlObject::Freeze(DWORD, LONG, void*, DWORD*) {
  note("IViewObject2::Freeze");
  return E_NOTIMPL;
}
HRESULT ControlObject::Unfreeze(DWORD) {
  note("IViewObject2::Unfreeze");
  return E_NOTIMPL;
}

HRESULT ControlObject::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  note("IViewObject2::SetAdvise");
  if (sink) sink->AddRef();
  release(view_sink_);
  view_sink_ = sink;
  view_aspects_ = aspects;
  view_flags_ = flags;
  return S_OK;
}

HRESULT ControlObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  note("IViewObject2::GetAdvise");
  if (aspects) *aspects = view_aspects_;
  if (flags) *flags = view_flags_;
  if (sink) {
    *sink = view_sink_;
    if (view_sink_) view_sink_->AddRef();
  }
  return S_OK;
}

HRESULT ControlObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  note("IViewObject2::GetExtent");
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  *size = extent_;
  return S_OK;
}

// ---- IPersistStreamInit ----

HRESULT ControlObject::GetClassID(CLSID* clsid) {
  note("IPersistStreamInit::GetClassID");
  if (!clsid) return E_POINTER;
  if (!bag_persist_) return E_UNEXPECTED;
  return bag_persist_->GetClassID(reinterpret_cast<ole::CLSID*>(clsid));
}

HRESULT ControlObject::IsDirty() {
  note("IPersistStreamInit::IsDirty");
  const bool text_changed = engine_ && engine_->revision() != saved_revision_;
  return dirty_ || text_changed ? S_OK : S_FALSE;
}

HRESULT ControlObject::Load(LPSTREAM stream) {
  note("IPersistStreamInit::Load");
  if (!stream) return E_POINTER;
  if (!bag_persist_) return E_UNEXPECTED;
  if (HRESULT h = ensure_initialized(); FAILED(h)) return h;
  MemoryBag bag;
  if (HRESULT h = bag.load(stream); FAILED(h)) return h;
  const HRESULT h = bag_persist_->Load(reinterpret_cast<ole::IPropertyBag*>(&bag), nullptr);
  if (SUCCEEDED(h)) {
    dirty_ = false;
    if (engine_) saved_revision_ = engine_->revision();
  }
  return h;
}

HRESULT ControlObject::Save(LPSTREAM stream, BOOL clear_dirty) {
  note("IPersistStreamInit::Save");
  if (!stream) return E_POINTER;
  if (!bag_persist_) return E_UNEXPECTED;
  MemoryBag bag;
  HRESULT h = bag_persist_->Save(reinterpret_cast<ole::IPropertyBag*>(&bag), clear_dirty, TRUE);
  if (SUCCEEDED(h)) h = bag.save(stream);
  if (SUCCEEDED(h) && clear_dirty) {
    dirty_ = false;
    if (engine_) saved_revision_ = engine_->revision();
  }
  return h;
}

HRESULT ControlObject::GetSizeMax(ULARGE_INTEGER* size) {
  note("IPersistStreamInit::GetSizeMax");
  if (!size) return E_POINTER;
  if (!bag_persist_) return E_UNEXPECTED;
  MemoryBag bag;
  const HRESULT h = bag_persist_->Save(reinterpret_cast<ole::IPropertyBag*>(&bag), FALSE, TRUE);
  if (FAILED(h)) return h;
  size->QuadPart = bag.size();
  return S_OK;
}

HRESULT ControlObject::InitNew() {
  note("IPersistStreamInit::InitNew");
  if (!bag_persist_) return E_UNEXPECTED;
  if (HRESULT h = ensure_initialized(); FAILED(h)) return h;
  const HRESULT h = bag_persist_->InitNew();
  dirty_ = false;
  if (engine_) saved_revision_ = engine_->revision();
  return h;
}

// ---- IProvideClassInfo2 ----

HRESULT ControlObject::GetClassInfo(ITypeInfo** info) {
  note("IProvideClassInfo2::GetClassInfo");
  if (!info) return E_POINTER;
  *info = nullptr;
  if (!class_info_) return E_UNEXPECTED;
  // The object's IProvideClassInfo is the system's interface of that name.
  return reinterpret_cast<::IProvideClassInfo*>(class_info_)->GetClassInfo(info);
}

// The event interface is the one connection point that is not property notification.
HRESULT ControlObject::GetGUID(DWORD kind, GUID* guid) {
  note("IProvideClassInfo2::GetGUID");
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  if (!points_) return E_UNEXPECTED;
  ole::IEnumConnectionPoints* all = nullptr;
  if (FAILED(points_->EnumConnectionPoints(&all)) || !all) return E_UNEXPECTED;
  HRESULT result = E_UNEXPECTED;
  ole::IConnectionPoint* point = nullptr;
  ole::ULONG fetched = 0;
  while (result != S_OK && all->Next(1, &point, &fetched) == S_OK && fetched == 1) {
    ole::IID iid{};
    if (SUCCEEDED(point->GetConnectionInterface(&iid)) && !same(iid, IID_IPropertyNotifySink)) {
      *guid = as_guid(iid);
      result = S_OK;
    }
    point->Release();
  }
  all->Release();
  return result;
}

}  // namespace inplace
