// ScrivoraObject: the COM object a container creates. It owns one scrivora::Scrivora
// and is its ControlSite, and offers it to the outside as the dual interfaces _Scrivora
// and _ScrivoraArrange (each a real vtable in slot order, and IDispatch from the same
// declaration),
// IProvideClassInfo, connection points for __Scrivora and IPropertyNotifySink,
// IPersistPropertyBag, ICategorizeProperties, the container's site protocol and
// IOleWindow, whose window (the box's) is where a host's view finds what to draw.
// Interfaces it does not know come from the platform's hosting companion, where there
// is one.
#pragma once

#include <atomic>
#include <memory>

#include "control/scrivora.h"
#include "control/site.h"
#include "platform/container/site_protocol.h"
#include "platform/inplace/companion.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/connection_point.h"
#include "platform/ole/dispatch_vtable.h"
#include "platform/ole/dual_interface.h"
#include "platform/ole/error_info.h"

namespace kelvane {

class ScrivoraObject final : public ole::IDispatch,
                             public ole::IProvideClassInfo,
                             public ole::IPersistPropertyBag,
                             public ole::ICategorizeProperties,
                             public ole::ISupportErrorInfo,
                             public container::IScrivoraControl,
                             public ole::IOleWindow,
                             private scrivora::ControlSite {
 public:
  // The object with its children; the class factory passes the real box and dialog,
  // tests pass doubles. Returns the object's IUnknown with one reference.
  static ole::ComPtr<ole::IUnknown> create(std::unique_ptr<scrivora::Box> box,
                                           std::unique_ptr<scrivora::CommonDialog> dialog);

  // Objects alive in this process (for DllCanUnloadNow).
  static long live_objects() noexcept;
  // Deletes the objects whose last reference went while they were raising an event (see
  // Release) and that have since left it. Called where host code starts, never from
  // inside an event of the object.
  static void bury_released() noexcept;

  // IUnknown
  ole::HRESULT QueryInterface(ole::REFIID riid, void** ppv) noexcept override;
  ole::ULONG AddRef() noexcept override;
  ole::ULONG Release() noexcept override;

  // IDispatch, over the declaration of _Scrivora
  ole::HRESULT GetTypeInfoCount(ole::UINT* count) noexcept override;
  ole::HRESULT GetTypeInfo(ole::UINT index, ole::LCID lcid,
                           ole::ITypeInfo** info) noexcept override;
  ole::HRESULT GetIDsOfNames(ole::REFIID riid, ole::LPOLESTR* names, ole::UINT count,
                             ole::LCID lcid, ole::DISPID* ids) noexcept override;
  ole::HRESULT Invoke(ole::DISPID id, ole::REFIID riid, ole::LCID lcid, ole::WORD flags,
                      ole::DISPPARAMS* params, ole::VARIANT* result, ole::EXCEPINFO* excepinfo,
                      ole::UINT* arg_err) noexcept override;

  // IProvideClassInfo
  ole::HRESULT GetClassInfo(ole::ITypeInfo** info) noexcept override;

  // IPersistPropertyBag
  ole::HRESULT GetClassID(ole::CLSID* clsid) noexcept override;
  ole::HRESULT InitNew() noexcept override;
  ole::HRESULT Load(ole::IPropertyBag* bag, ole::IErrorLog* log) noexcept override;
  ole::HRESULT Save(ole::IPropertyBag* bag, ole::BOOL clear_dirty,
                    ole::BOOL save_all) noexcept override;

  // ICategorizeProperties
  ole::HRESULT MapPropertyToCategory(ole::DISPID id, ole::PROPCAT* category) noexcept override;
  ole::HRESULT GetCategoryName(ole::PROPCAT category, ole::LCID lcid,
                               ole::BSTR* name) noexcept override;

  // ISupportErrorInfo: failing members of _Scrivora leave an error object behind.
  ole::HRESULT InterfaceSupportsErrorInfo(ole::REFIID riid) noexcept override;

  // IScrivoraControl
  ole::HRESULT SetSite(container::IScrivoraSite* site) noexcept override;
  ole::HRESULT OnInitialize() noexcept override;
  ole::HRESULT OnResize() noexcept override;

  // IOleWindow: the box's window. Context help is not offered (E_NOTIMPL).
  ole::HRESULT GetWindow(ole::HWND* out) noexcept override;
  ole::HRESULT ContextSensitiveHelp(ole::BOOL enter_mode) noexcept override;

 private:
  ScrivoraObject(std::unique_ptr<scrivora::Box> box,
                 std::unique_ptr<scrivora::CommonDialog> dialog);
  ~ScrivoraObject();

  // ControlSite
  float Width() override;
  float Height() override;
  void PropertyChanged(std::u16string_view name) override;
  void RaiseEvent(ole::DISPID id, std::span<ole::VARIANT> args) override;

  ole::IUnknown* identity() { return static_cast<ole::IDispatch*>(this); }

  std::atomic<ole::ULONG> refs_{1};
  // Events being raised by this object right now. A release to zero meanwhile would pull
  // the box and the control from under the code that raised the event; the object is
  // then only marked `released_` and deleted by bury_released.
  int raising_ = 0;
  bool released_ = false;
  ole::ConnectionPointContainer points_;
  ole::ConnectionPoint* events_ = nullptr;
  ole::ConnectionPoint* notify_ = nullptr;
  ole::ComPtr<container::IScrivoraSite> site_;
  std::unique_ptr<scrivora::Scrivora> control_;
  // The platform's containers' interfaces; it draws the box and may be the site.
  std::unique_ptr<inplace::Companion> companion_;
  // What an interface pointer to _Scrivora points at: the produced dual vtable.
  ole::VtableView dual_{};
  // _ScrivoraArrange, reached by QueryInterface only.
  std::unique_ptr<ole::DualInterface> arrange_;
};

}  // namespace kelvane
