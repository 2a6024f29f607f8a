// The COM object around one Scrivora.
#include "interface/scrivora_object.h"

#include <vector>

#include "interface/surface.h"
#include "platform/ole/com_error.h"
#include "platform/ole/per_thread.h"
#include "platform/ole/typelib_object.h"

namespace kelvane {

using namespace ole;

namespace {

// Puts one control, with its box and dialog, behind COM interfaces. Calls arrive through Invoke,
// the vtable interfaces or methods such as Load and are passed to control_; the control calls back
// through the site methods, which take its size from site_ and send events and property changes to
// the sinks in points_. A sink may drop the last reference while the control is still on the
// stack, so Release then parks the object on a per-thread list instead of deleting it, and create
// sweeps that list.
std::atomic<long> objects_alive{0};
// Objects released to zero while raising an event, waiting for bury_released.
std::vector<ScrivoraObject*>& released_while_raising() {
  // One list per thread, so it needs no lock and an object is deleted on the thread that released
  // it.
  return ole::per_thread<std::vector<ScrivoraObject*>>(
      [] { return new std::vector<ScrivoraObject*>(); });
}

// The type library, built once from the declaration.
ITypeLib* library() {
  static const ComPtr<ITypeLib> lib = TypeLibObject::create(kelvane_library());
  return lib.get();
}

struct CategoryName {
  PROPCAT id;
  std::u16string_view name;
};
constexpr CategoryName category_names[] = {
    {PROPCAT_Misc, u"Misc"},         {PROPCAT_Font, u"Font"},
    {PROPCAT_Position, u"Position"}, {PROPCAT_Appearance, u"Appearance"},
    {PROPCAT_Behavior, u"Behavior"}, {PROPCAT_Data, u"Data"},
    {PROPCAT_List, u"List"},         {PROPCAT_Text, u"Text"},
    {PROPCAT_Scale, u"Scale"},       {PROPCAT_DDE, u"DDE"},
};

}  // namespace

ComPtr<IUnknown> ScrivoraObject::create(std::unique_ptr<scrivora::Box> box,
                                        std::unique_ptr<scrivora::CommonDialog> dialog) {
  // Sweeps objects parked by earlier events; they could not be deleted inside Release, because
  // their own RaiseEvent was still running.
  bury_released();
  auto* object = new ScrivoraObject(std::move(box), std::move(dialog));
  return ComPtr<IUnknown>::attach(object->identity());
}

long ScrivoraObject::live_objects() noexcept {
  return objects_alive.load();
}

ScrivoraObject::ScrivoraObject(std::unique_ptr<scrivora::Box> box,
                               std::unique_ptr<scrivora::CommonDialog> dialog)
    : points_(identity()) {
  // The connection points must exist before the control: it receives this object as its site, and
  // RaiseEvent and PropertyChanged go through these two pointers. The views and the companion
  // follow because they need control_ or its box.
  events_ = &points_.add(DIID___Scrivora);
  notify_ = &points_.add(IID_IPropertyNotifySink);
  control_ = std::make_unique<scrivora::Scrivora>(std::move(box), std::move(dialog),
                                                  static_cast<scrivora::ControlSite&>(*this));
  dual_ =
      VtableView{scrivora_vtable(), control_.get(), static_cast<IDispatch*>(this), IID__Scrivora};
  arrange_ = std::make_unique<DualInterface>(
      scrivora_arrange_interface(), scrivora_arrange_vtable(), control_.get(), identity(), library);
  companion_ = inplace::make_companion(identity(), control_->box().hWnd());
  // Counted last: if a step above throws, the destructor does not run and would not take the count
  // back.
  ++objects_alive;
}

ScrivoraObject::~ScrivoraObject() {
  // The companion goes first: its window draws the box, and it may be the site.
  if (companion_) {
    companion_.reset();
    // With no site, Width and Height fall back to the designed size if the control asks for them
    // while it is being destroyed.
    site_.reset();
  }
  // Destroyed here rather than with the other members, so that its site, this object, is still
  // whole while it shuts down.
  control_.reset();
  --objects_alive;
}

// Interfaces of this object are tried first and the companion, if there is one, gets the rest. Its
// answer is returned directly, without the AddRef at the end. IUnknown gives the same pointer on
// each call, as COM identity requires.
HRESULT ScrivoraObject::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch)
    *ppv = static_cast<IDispatch*>(this);
  else if (riid == IID__Scrivora)
    *ppv = &dual_;
  else if (riid == arrange_->iid())
    *ppv = arrange_->pointer();
  else if (riid == IID_IProvideClassInfo)
    *ppv = static_cast<IProvideClassInfo*>(this);
  else if (riid == IID_IConnectionPointContainer)
    *ppv = static_cast<IConnectionPointContainer*>(&points_);
  else if (riid == IID_IPersistPropertyBag || riid == IID_IPersist)
    *ppv = static_cast<IPersistPropertyBag*>(this);
  else if (riid == IID_ICategorizeProperties)
    *ppv = static_cast<ICategorizeProperties*>(this);
  else if (riid == IID_ISupportErrorInfo)
    *ppv = static_cast<ISupportErrorInfo*>(this);
  else if (riid == container::IID_IScrivoraControl)
    *ppv = static_cast<container::IScrivoraControl*>(this);
  // In a platform's container the window is the companion's, the one it shows the box in.
  else if (riid == IID_IOleWindow && !companion_)
    *ppv = static_cast<IOleWindow*>(this);
  else if (companion_)
    return companion_->query(riid, ppv);
  if (!*ppv) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG ScrivoraObject::AddRef() noexcept {
  return ++refs_;
}

ULONG ScrivoraObject::Release() noexcept {
  const ULONG n = --refs_;
  // Once parked, the object can be referenced and released to zero again by code still running in
  // the event; released_ keeps it from being listed, and later deleted, twice.
  if (n != 0 || released_) return n;
  if (raising_ > 0) {
    released_ = true;
    released_while_raising().push_back(this);
    return 0;
  }
  delete this;
  return 0;
}

void ScrivoraObject::bury_released() noexcept {
  auto& list = released_while_raising();
  // An index, not an iterator, since a destructor may release other objects onto this list. The
  // entry is erased before the delete, so the list never names an object under destruction.
  for (std::size_t i = 0; i < list.size();) {
    if (list[i]->raising_ == 0) {
      ScrivoraObject* dead = list[i];
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      delete dead;
    } else {
      ++i;
    }
  }
}

HRESULT ScrivoraObject::GetTypeInfoCount(UINT* count) noexcept {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT ScrivoraObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) noexcept {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return guarded([&] { check(library()->GetTypeInfoOfGuid(IID__Scrivora, info)); });
}

HRESULT ScrivoraObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                      DISPID* ids) noexcept {
  if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // Looks only in the main interface's declaration, as Invoke does; the second interface is
  // reached through arrange_.
  return dispatch_ids_of_names(scrivora_interface(), names, count, ids);
}

HRESULT ScrivoraObject::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_err) noexcept {
  if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // A member may make the box raise events whose sinks release the last reference.
  ComPtr<IUnknown> keep(identity());
  // If a handler drops the last outside reference, keep deletes the object after this call
  // returns. When Invoke was itself called from a handler, raising_ is still above zero and the
  // object is parked instead.
  return dispatch_invoke(scrivora_interface(), control_.get(), id, flags, params, result, excepinfo,
                         arg_err);
}

HRESULT ScrivoraObject::GetClassInfo(ITypeInfo** info) noexcept {
  if (!info) return E_POINTER;
  *info = nullptr;
  return guarded([&] { check(library()->GetTypeInfoOfGuid(CLSID_Scrivora, info)); });
}

HRESULT ScrivoraObject::GetClassID(CLSID* clsid) noexcept {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_Scrivora;
  return S_OK;
}

// A new instance gets no initialisation of its properties: the box keeps its own settings.
HRESULT ScrivoraObject::InitNew() noexcept {
  return S_OK;
}

HRESULT ScrivoraObject::Load(IPropertyBag* bag, IErrorLog*) noexcept {
  if (!bag) return E_POINTER;
  ComPtr<IUnknown> keep(identity());
  return guarded([&] { control_->ReadProperties(*bag); });
}

HRESULT ScrivoraObject::Save(IPropertyBag* bag, BOOL, BOOL) noexcept {
  if (!bag) return E_POINTER;
  ComPtr<IUnknown> keep(identity());
  return guarded([&] { control_->WriteProperties(*bag); });
}

HRESULT ScrivoraObject::MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept {
  if (!category) return E_POINTER;
  *category = dispatch_category(scrivora_interface(), id);
  // The main interface wins when both declare the id; PROPCAT_Nil from both means an unknown id.
  if (*category == PROPCAT_Nil) *category = dispatch_category(scrivora_arrange_interface(), id);
  return *category == PROPCAT_Nil ? E_INVALIDARG : S_OK;
}

HRESULT ScrivoraObject::GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept {
  if (!name) return E_POINTER;
  *name = nullptr;
  for (const CategoryName& c : category_names)
    if (c.id == category) {
      *name = SysAllocStringLen(c.name.data(), static_cast<UINT>(c.name.size()));
      return *name ? S_OK : E_OUTOFMEMORY;
    }
  return E_INVALIDARG;
}

HRESULT ScrivoraObject::InterfaceSupportsErrorInfo(REFIID riid) noexcept {
  return riid == IID__Scrivora || riid == IID__ScrivoraArrange || riid == IID_IDispatch ? S_OK
                                                                                        : S_FALSE;
}

HRESULT ScrivoraObject::SetSite(container::IScrivoraSite* site) noexcept {
  // A null site detaches the control: its size is the designed one again and PropertyChanged skips
  // the site.
  site_ = ComPtr<container::IScrivoraSite>(site);
  return S_OK;
}

HRESULT ScrivoraObject::OnInitialize() noexcept {
  ComPtr<IUnknown> keep(identity());
  return guarded([&] { control_->Initialize(); });
}

HRESULT ScrivoraObject::OnResize() noexcept {
  ComPtr<IUnknown> keep(identity());
  return guarded([&] { control_->Resize(); });
}

HRESULT ScrivoraObject::GetWindow(HWND* out) noexcept {
  if (!out) return E_POINTER;
  *out = 0;
  HWND window = 0;
  const HRESULT hr = guarded([&] { window = control_->box().hWnd(); });
  // The caller's handle stays 0 unless the box delivered its window.
  if (hr == S_OK) *out = window;
  return hr;
}

HRESULT ScrivoraObject::ContextSensitiveHelp(BOOL) noexcept {
  return E_NOTIMPL;
}

float ScrivoraObject::Width() {
  if (!site_) return scrivora::DesignedWidth;
  float w = 0, h = 0;
  // Asked afresh on each call, so a resized site needs no cache update; a failure leaves through
  // check as an exception.
  check(site_->GetExtent(&w, &h));
  return w;
}

float ScrivoraObject::Height() {
  if (!site_) return scrivora::DesignedHeight;
  float w = 0, h = 0;
  check(site_->GetExtent(&w, &h));
  return h;
}

// A notification is a courtesy to the container: its failure does not undo the write.
void ScrivoraObject::PropertyChanged(std::u16string_view name) {
  ComPtr<IUnknown> keep(identity());
  if (site_) {
    Bstr text(name);
    site_->OnPropertyChanged(text.get());
  }
  DISPID id = DISPID_UNKNOWN;
  // The search does not stop at a match, so the later interface's id wins for a name found in
  // both. A name found in neither is reported as DISPID_UNKNOWN.
  for (const InterfaceDecl* decl : {&scrivora_interface(), &scrivora_arrange_interface()})
    for (const FuncDecl& f : decl->funcs)
      if (names_equal(f.name, name)) id = f.id;
  notify_->for_each_sink(
      [id](IUnknown* sink) { static_cast<IPropertyNotifySink*>(sink)->OnChanged(id); });
}

// Every sink gets the same by-reference arguments, so what one handler leaves in them is
// what the next one and finally the box see. A failing sink does not stop the others.
void ScrivoraObject::RaiseEvent(DISPID id, std::span<VARIANT> args) {
  // Counts depth rather than setting a flag: an event raised inside a handler makes it 2, and its
  // end leaves 1, so the object stays protected until the outer event ends. The destructor
  // restores the count on an exception too.
  struct Raising {
    int& depth;
    explicit Raising(int& d) : depth(d) { ++depth; }
    ~Raising() { --depth; }
  } raising(raising_);
  // DISPPARAMS holds arguments last first, so (a, b, c) is sent as c, b, a. Only the VARIANTs are
  // copied; by-reference ones still point at the box's own variables.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                    static_cast<UINT>(reversed.size()), 0};
  events_->raise(id, params, LCID_ENGLISH_US);
}

}  // namespace kelvane
