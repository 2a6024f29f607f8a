// The control as the platform's containers see it: IOleObject (client site, verbs,
// extent, advise, MiscStatus), IOleInPlaceObject and IOleInPlaceActiveObject (the box's
// window placed in the container's window, UI activation, focus), IOleControl (control
// information, mnemonics, ambient properties read through the site's IDispatch, frozen
// events), IViewObject2 (drawing on a container's device context when not active),
// IPersistStreamInit (the property bag in a stream) and IProvideClassInfo2 (the event
// interface). It is the companion of one control object and counts its references on
// the object; to the control it is the site that gives its extent in twips.
#pragma once

#include <memory>

#include "platform/container/site_protocol.h"
#include "platform/inplace/companion.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/win32ui/box_painter.h"
#include "platform/win32ui/box_window.h"
#include "platform/win32ui/windows_api.h"

namespace inplace {

// Presents one control object to an OLE container through seven system interfaces implemented on a
// single class, which share one QueryInterface, AddRef and Release. Calls arrive from three sides:
// the container through those interfaces, the control through the nested Site, and the box's
// window through the BoxWindowListener overrides. All three meet in the same private state, namely
// the container's site pointers, the extent, the dirty mark and the window. The control and its
// parts are reached through plain pointers that are valid only while the control object lives.
class ControlObject final : public Companion,
                            public IOleObject,
                            public IOleInPlaceObject,
                            public IOleInPlaceActiveObject,
                            public IOleControl,
                            public IViewObject2,
                            public IPersistStreamInit,
                            public IProvideClassInfo2,
                            public win32ui::BoxWindowListener {
 public:
  ControlObject(ole::IUnknown* identity, ole::HWND box_window);
  ~ControlObject() override;

  // Kept apart from QueryInterface: this one belongs to Companion, and its ole:: types are the
  // project's own declarations of what the system's headers declare again for the methods below.
  ole::HRESULT query(const ole::IID& riid, void** ppv) override;

  // IUnknown, on the object's identity
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD save_option) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* active_site, LONG index,
                                   HWND parent, LPCRECT position) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* name) override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  // Shares its name with the IViewObject2 overload further down. Only the parameter lists tell
  // them apart, so changing either signature breaks the override of its interface.
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  // Many sinks may be connected here at once, each with its own connection number, unlike
  // SetAdvise below, which serves a single sink.
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

  // IOleWindow, IOleInPlaceObject
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() override;
  // Both rectangles are in pixels, in client coordinates of the container's window, while extents
  // are in HIMETRIC. At 96 dots per inch a width of 96 pixels is 2540 HIMETRIC.
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;

  // IOleInPlaceActiveObject
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg) override;
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                                         BOOL frame) override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;

  // IOleControl
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* msg) override;
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID id) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) override;

  // IViewObject, IViewObject2
  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspect_info,
                                 DVTARGETDEVICE* target, HDC target_dc, HDC dc, LPCRECTL bounds,
                                 LPCRECTL window_bounds, BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR),
                                 ULONG_PTR cont_arg) override;
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD aspect, LONG index, void* aspect_info,
                                        DVTARGETDEVICE* target, HDC target_dc,
                                        LOGPALETTE** colors) override;
  HRESULT STDMETHODCALLTYPE Freeze(DWORD aspect, LONG index, void* aspect_info,
                                   DWORD* freeze) override;
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD freeze) override;
  // The interface has room for one view sink: a new call replaces the earlier one, and a null sink
  // ends the connection.
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target,
                                      LPSIZEL size) override;

  // IPersist, IPersistStreamInit
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  // By contract S_OK means changed and S_FALSE unchanged. Both pass SUCCEEDED, so a caller has to
  // compare with S_OK itself.
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clear_dirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
  // The alternative to Load: by contract a container calls one or the other to give a new object
  // its state, not both.
  HRESULT STDMETHODCALLTYPE InitNew() override;

  // IProvideClassInfo, IProvideClassInfo2
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

 private:
  // The control's site: its extent, and property changes that make the state dirty.
  struct Site final : container::IScrivoraSite {
    // Plain back pointer, null until it is set. Site is a member of its owner, so the two end
    // together and no reference is needed between them.
    ControlObject* owner = nullptr;
    ole::HRESULT QueryInterface(const ole::IID& riid, void** ppv) override;
    ole::ULONG AddRef() override { return 1; }  // lives as long as the companion
    ole::ULONG Release() override { return 1; }
    ole::HRESULT GetExtent(float* width, float* height) override;
    ole::HRESULT OnPropertyChanged(ole::BSTR name) override;
  };

  // Private although they override a public listener: the window reaches them through its
  // BoxWindowListener pointer, and other code cannot call them on this class.
  void focus_changed(bool gained) override;
  void activation_requested() override;
  bool offer_accelerator(const MSG& message) override;

  // Changes the type alone, with no QueryInterface and no new reference. It holds only while the
  // project's IUnknown and the system's have the same method order and calling convention.
  IUnknown* outer() const { return reinterpret_cast<IUnknown*>(identity_); }
  HRESULT ensure_initialized();
  HRESULT activate(bool ui_active, HWND parent, LPCRECT position);
  HRESULT set_client_site(IOleClientSite* site);
  // On this platform UI activation rests on in-place activation, so leaving the in-place state
  // includes leaving the UI state, and that comes first.
  HRESULT deactivate_in_place();
  HRESULT deactivate_ui();
  void resize_to(const RECT& position);
  void read_ambients();
  void view_changed();
  IOleControlSite* control_site();

  ole::IUnknown* identity_;
  // Parts of the control object, valid for its whole life (no reference kept).
  container::IScrivoraControl* control_ = nullptr;
  ole::IPersistPropertyBag* bag_persist_ = nullptr;
  ole::IProvideClassInfo* class_info_ = nullptr;
  ole::IConnectionPointContainer* points_ = nullptr;
  richtext::RichTextBox* engine_ = nullptr;
  container::ChildExtender* extender_ = nullptr;

  Site site_;
  bool initialized_ = false;
  bool dirty_ = false;
  std::uint64_t saved_revision_ = 0;
  // Starts as true, so until an ambient property says otherwise the control counts as running, not
  // as being designed.
  bool user_mode_ = true;
  // An int and not a bool because FreezeEvents calls nest by contract: after TRUE, TRUE, FALSE the
  // events must still be frozen.
  int frozen_ = 0;
  // One inch is 2540 of these units and 1440 twips, so an extent 5080 wide is 2880 twips to the
  // control.
  SIZEL extent_{};  // HIMETRIC

  // Raw interface pointers from here to view_sink_: no destructor releases them, so each reference
  // taken has to be given back explicitly.
  IOleClientSite* client_site_ = nullptr;
  IOleInPlaceSite* in_place_site_ = nullptr;
  IOleInPlaceFrame* frame_ = nullptr;
  IOleInPlaceUIWindow* ui_window_ = nullptr;
  IOleAdviseHolder* advise_holder_ = nullptr;
  IAdviseSink* view_sink_ = nullptr;
  DWORD view_aspects_ = 0, view_flags_ = 0;
  bool ui_active_ = false;
  // Members are destroyed in reverse order, so the window goes while site_ and the plain members
  // above it still exist.
  std::unique_ptr<win32ui::BoxWindow> window_;
  std::shared_ptr<win32ui::GdiMeasurer> inactive_measurer_;
};

}  // namespace inplace
