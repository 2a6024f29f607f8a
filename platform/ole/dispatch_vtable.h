// The vtable of a dual interface, produced from the same declared rows as Invoke: the
// seven IDispatch slots, then one slot per row in row order, each with the C signature
// its row implies (by-value parameters, pointers for by-reference ones, the value last
// for a put, an out-pointer last for a result). Each slot wraps its arguments in
// Variants, calls the row's binding, writes by-reference parameters back and returns the
// error of a failing member as its HRESULT.
#pragma once

#include <array>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

#include "platform/ole/com_error.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/error_info.h"

namespace ole {

// What an interface pointer of a produced vtable points at. The IDispatch slots go to
// `dispatch`; the member slots call their binding with `object`.
struct VtableView {
  const void* vtbl;
  void* object;
  IDispatch* dispatch;
  GUID iid{};  // named by the error object a failing member leaves behind
};

using VtableSlot = void (*)();

namespace vtable_detail {

template <VARTYPE VT>
struct AbiOf;
template <>
struct AbiOf<VT_I2> {
  using type = SHORT;
};
template <>
struct AbiOf<VT_I4> {
  using type = LONG;
};
template <>
struct AbiOf<VT_UI4> {
  using type = ULONG;
};
template <>
struct AbiOf<VT_R4> {
  using type = float;
};
template <>
struct AbiOf<VT_R8> {
  using type = double;
};
template <>
struct AbiOf<VT_CY> {
  using type = CY;
};
template <>
struct AbiOf<VT_BOOL> {
  using type = VARIANT_BOOL;
};
template <>
struct AbiOf<VT_BSTR> {
  using type = BSTR;
};
template <>
struct AbiOf<VT_VARIANT> {
  using type = VARIANT;
};
template <>
struct AbiOf<VT_DISPATCH> {
  using type = IDispatch*;
};
template <>
struct AbiOf<VT_UNKNOWN> {
  using type = IUnknown*;
};

template <VARTYPE VT>
Variant wrap(const typename AbiOf<VT>::type& v) {
  Variant out;
  VARIANT& r = *out.get();
  if constexpr (VT == VT_BSTR) {
    return Variant::from_string(bstr_view(v));
  } else if constexpr (VT == VT_VARIANT) {
    check(VariantCopyInd(out.get(), &v));
  } else if constexpr (VT == VT_DISPATCH || VT == VT_UNKNOWN) {
    r.vt = VT;
    r.punkVal = v;
    if (v) v->AddRef();
  } else {
    r.vt = VT;
    std::memcpy(&r.llVal, &v, sizeof v);
  }
  return out;
}

// Stores a binding's value into a caller's variable of the declared type. `fresh`: the
// target holds nothing yet (an out-pointer), so there is nothing to free first.
template <VARTYPE VT>
void unwrap(const Variant& value, typename AbiOf<VT>::type& target, bool fresh) {
  if constexpr (VT == VT_VARIANT) {
    if (!fresh) VariantClear(&target);
    check(VariantCopy(&target, value.get()));
  } else {
    const Variant v = value.vt() == VT ? value : value.changed_to(VT);
    const VARIANT& r = v.raw();
    if constexpr (VT == VT_BSTR) {
      BSTR copy = SysAllocStringLen(r.bstrVal, SysStringLen(r.bstrVal));
      if (!copy && r.bstrVal) throw std::bad_alloc();
      if (!fresh) SysFreeString(target);
      target = copy;
    } else if constexpr (VT == VT_DISPATCH || VT == VT_UNKNOWN) {
      typename AbiOf<VT>::type p;
      if constexpr (VT == VT_DISPATCH)
        p = r.pdispVal;
      else
        p = r.punkVal;
      if (p) p->AddRef();
      if (!fresh && target) target->Release();
      target = p;
    } else {
      std::memcpy(&target, &r.llVal, sizeof target);
    }
  }
}

template <const auto& Funcs, std::size_t K>
struct Slot {
  static constexpr const FuncDecl& F = Funcs[K];
  static constexpr std::size_t NP = F.params.size();
  static constexpr bool HasExtra = F.is_put() || F.type.vt != VT_EMPTY;
  static constexpr std::size_t Arity = NP + (HasExtra ? 1 : 0);
  static constexpr std::size_t NArgs = NP + (F.is_put() ? 1 : 0);

  template <std::size_t N>
  static constexpr VARTYPE vt_of() {
    return N < NP ? F.params[N].type.vt : F.type.vt;
  }
  template <std::size_t N>
  static constexpr bool pointer_of() {
    return N < NP ? F.params[N].pass == Pass::ByReference : !F.is_put();
  }
  template <std::size_t N>
  using Arg = std::conditional_t<pointer_of<N>(), typename AbiOf<vt_of<N>()>::type*,
                                 typename AbiOf<vt_of<N>()>::type>;

  template <std::size_t N, class T>
  static bool load(std::array<Variant, NArgs>& args, T a) {
    if constexpr (N < NArgs) {
      if constexpr (pointer_of<N>()) {
        if (!a) return false;
        args[N] = wrap<vt_of<N>()>(*a);
      } else {
        args[N] = wrap<vt_of<N>()>(a);
      }
      return true;
    } else {
      return a != nullptr;  // the result's out-pointer
    }
  }

  template <std::size_t N, class T>
  static void store(std::array<Variant, NArgs>& args, const Variant& result, T a) {
    if constexpr (N < NP) {
      if constexpr (pointer_of<N>()) unwrap<vt_of<N>()>(args[N], *a, false);
    } else if constexpr (N == NP && !F.is_put()) {
      unwrap<vt_of<N>()>(result, *a, true);
    }
  }

  template <class Seq>
  struct Impl;
  template <std::size_t... I>
  struct Impl<std::index_sequence<I...>> {
    static HRESULT call(VtableView* self, Arg<I>... a) noexcept {
      // The member may raise events whose handlers release the caller's last reference.
      const ComPtr<IDispatch> keep(self->dispatch);
      try {
        std::array<Variant, NArgs> args;
        if (!(load<I>(args, a) && ... && true)) return E_POINTER;
        Variant result;
        F.bind(self->object, args, result);
        (store<I>(args, result, a), ...);
        return S_OK;
      } catch (const ComError& e) {
        set_error_info(self->iid, e.code(), e.description(), e.source());
        return e.code();
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      } catch (...) {
        return E_FAIL;
      }
    }
  };

  static VtableSlot slot() {
    return reinterpret_cast<VtableSlot>(&Impl<std::make_index_sequence<Arity>>::call);
  }
};

inline HRESULT query_interface(VtableView* v, REFIID riid, void** ppv) {
  return v->dispatch->QueryInterface(riid, ppv);
}
inline ULONG add_ref(VtableView* v) {
  return v->dispatch->AddRef();
}
inline ULONG release(VtableView* v) {
  return v->dispatch->Release();
}
inline HRESULT get_type_info_count(VtableView* v, UINT* n) {
  return v->dispatch->GetTypeInfoCount(n);
}
inline HRESULT get_type_info(VtableView* v, UINT i, LCID lcid, ITypeInfo** out) {
  return v->dispatch->GetTypeInfo(i, lcid, out);
}
inline HRESULT get_ids_of_names(VtableView* v, REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                DISPID* ids) {
  return v->dispatch->GetIDsOfNames(riid, names, count, lcid, ids);
}
inline HRESULT invoke(VtableView* v, DISPID id, REFIID riid, LCID lcid, WORD flags,
                      DISPPARAMS* params, VARIANT* result, EXCEPINFO* info, UINT* arg_err) {
  return v->dispatch->Invoke(id, riid, lcid, flags, params, result, info, arg_err);
}

template <const auto& Funcs, std::size_t... K>
std::array<VtableSlot, 7 + sizeof...(K)> build(std::index_sequence<K...>) {
  return {reinterpret_cast<VtableSlot>(&query_interface),
          reinterpret_cast<VtableSlot>(&add_ref),
          reinterpret_cast<VtableSlot>(&release),
          reinterpret_cast<VtableSlot>(&get_type_info_count),
          reinterpret_cast<VtableSlot>(&get_type_info),
          reinterpret_cast<VtableSlot>(&get_ids_of_names),
          reinterpret_cast<VtableSlot>(&invoke),
          Slot<Funcs, K>::slot()...};
}

}  // namespace vtable_detail

// The dual vtable of a declared function table (a constexpr std::array of FuncDecl with
// static storage). Built once; a VtableView's vtbl points at its first slot. The two words
// before it are what this platform's C++ ABI keeps there (offset to top, type
// information), so C++ callers holding an IDispatch* see a well-formed vtable.
template <const auto& Funcs>
const VtableSlot* dual_vtable() {
  struct Table {
    std::ptrdiff_t offset_to_top;
    const std::type_info* type;
    std::array<VtableSlot, 7 + std::size(Funcs)> slots;
  };
  static const Table table{
      0, &typeid(IDispatch),
      vtable_detail::build<Funcs>(std::make_index_sequence<std::size(Funcs)>{})};
  return table.slots.data();
}

}  // namespace ole
