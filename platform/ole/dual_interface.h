// A further dual interface of an object, from a declared table: the pointer handed out
// is a VtableView over the table's own vtable, and its IDispatch slots (and late binding
// through it) resolve names and invoke members of that table, not of the object's
// default interface. IUnknown goes to the object's identity, so QueryInterface,
// reference counting and lifetime stay the object's.
#pragma once

#include "platform/ole/com_error.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/dispatch_vtable.h"

namespace ole {

class DualInterface final : private IDispatch {
 public:
  // `object` is what the table's bindings take; `library` gives the type library that
  // declares the interface (for GetTypeInfo).
  DualInterface(const InterfaceDecl& decl, const VtableSlot* vtable, void* object,
                IUnknown* identity, ITypeLib* (*library)())
      : decl_(decl),
        identity_(identity),
        library_(library),
        view_{vtable, object, static_cast<IDispatch*>(this), decl.iid} {}
  DualInterface(const DualInterface&) = delete;
  DualInterface& operator=(const DualInterface&) = delete;

  const GUID& iid() const { return decl_.iid; }
  // The interface pointer, without a reference added.
  void* pointer() { return &view_; }

 private:
  HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override {
    return identity_->QueryInterface(riid, ppv);
  }
  ULONG AddRef() noexcept override { return identity_->AddRef(); }
  ULONG Release() noexcept override { return identity_->Release(); }

  HRESULT GetTypeInfoCount(UINT* count) noexcept override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) noexcept override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return guarded([&] { check(library_()->GetTypeInfoOfGuid(decl_.iid, info)); });
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                        DISPID* ids) noexcept override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return dispatch_ids_of_names(decl_, names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT* arg_err) noexcept override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // A member may make the object raise events whose sinks release the last reference.
    const ComPtr<IUnknown> keep(identity_);
    return dispatch_invoke(decl_, view_.object, id, flags, params, result, excepinfo, arg_err);
  }

  const InterfaceDecl& decl_;
  IUnknown* identity_;
  ITypeLib* (*library_)();
  VtableView view_;
};

}  // namespace ole
