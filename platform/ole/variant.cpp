// VARIANT lifetime (init, clear, copy, copy with dereference) and the Variant wrapper.
#include "platform/ole/variant.h"

#include <cstring>
#include <new>

#include "platform/ole/com_error.h"

namespace ole {
namespace {

// The base types a VARIANT may carry by value or by reference in this runtime.
bool known_base_type(VARTYPE base) noexcept {
  switch (base) {  // a membership test, not behaviour: kept compact
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool valid_vartype(VARTYPE vt) noexcept {
  if (vt & VT_ARRAY) return false;  // arrays are not supported by this runtime
  if (vt & ~(VT_BYREF | VT_TYPEMASK)) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  if (!(vt & VT_BYREF) && base == VT_VARIANT) return false;  // only by reference
  if ((vt & VT_BYREF) && (base == VT_EMPTY || base == VT_NULL)) return false;
  return known_base_type(base);
}

// Copies a by-value src into dest (which must hold nothing), taking its own references.
HRESULT copy_value(VARIANT* dest, const VARIANT* src) noexcept {
  VARIANT tmp = *src;
  if (!(src->vt & VT_BYREF)) {
    switch (src->vt) {
      case VT_BSTR:
        if (src->bstrVal) {
          tmp.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                              SysStringByteLen(src->bstrVal));
          if (!tmp.bstrVal) return E_OUTOFMEMORY;
        }
        break;
      case VT_DISPATCH:
      case VT_UNKNOWN:
        if (src->punkVal) src->punkVal->AddRef();
        break;
      default:
        break;
    }
  }
  *dest = tmp;
  return S_OK;
}

// The by-value variant a VT_BYREF variant points at, in a temporary that shares the
// pointed-to resources (no references taken).
HRESULT dereference(const VARIANT* src, VARIANT* out) noexcept {
  VariantInit(out);
  VARTYPE base = src->vt & VT_TYPEMASK;
  if (!src->byref) return E_INVALIDARG;
  if (base == VT_VARIANT) {
    const VARIANT* inner = src->pvarVal;
    if (inner->vt & VT_BYREF) {
      if ((inner->vt & VT_TYPEMASK) == VT_VARIANT) return E_INVALIDARG;  // one level only
      return dereference(inner, out);
    }
    *out = *inner;
    return S_OK;
  }
  out->vt = base;
  switch (base) {
    case VT_I2:
      out->iVal = *src->piVal;
      break;
    case VT_I4:
      out->lVal = *src->plVal;
      break;
    case VT_R4:
      out->fltVal = *src->pfltVal;
      break;
    case VT_R8:
      out->dblVal = *src->pdblVal;
      break;
    case VT_CY:
      out->cyVal = *src->pcyVal;
      break;
    case VT_DATE:
      out->date = *src->pdate;
      break;
    case VT_BSTR:
      out->bstrVal = *src->pbstrVal;
      break;
    case VT_DISPATCH:
      out->pdispVal = *src->ppdispVal;
      break;
    case VT_UNKNOWN:
      out->punkVal = *src->ppunkVal;
      break;
    case VT_ERROR:
      out->scode = *src->pscode;
      break;
    case VT_BOOL:
      out->boolVal = *src->pboolVal;
      break;
    case VT_DECIMAL:
      std::memcpy(out, src->pdecVal, sizeof(DECIMAL));
      out->vt = VT_DECIMAL;
      break;
    case VT_I1:
    case VT_UI1:
      out->bVal = *src->pbVal;
      break;
    case VT_UI2:
      out->uiVal = *static_cast<USHORT*>(src->byref);
      break;
    case VT_I8:
    case VT_UI8:
      out->llVal = *src->pllVal;
      break;
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      out->lVal = *src->plVal;
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

}  // namespace

namespace detail {
// Shared with the conversion code: the by-value view of a possibly by-reference variant.
HRESULT variant_by_value(const VARIANT* src, VARIANT* out) noexcept {
  if (!valid_vartype(src->vt)) return DISP_E_BADVARTYPE;
  if (src->vt & VT_BYREF) return dereference(src, out);
  *out = *src;
  return S_OK;
}
}  // namespace detail

extern "C" {

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof(VARIANT));
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!valid_vartype(v->vt)) return DISP_E_BADVARTYPE;
  if (!(v->vt & VT_BYREF)) {
    switch (v->vt) {
      case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
      case VT_DISPATCH:
      case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
      default:
        break;
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  if (!valid_vartype(src->vt)) return DISP_E_BADVARTYPE;
  VARIANT tmp;
  HRESULT h = copy_value(&tmp, src);
  if (FAILED(h)) return h;
  h = VariantClear(dest);
  if (FAILED(h)) {
    VariantClear(&tmp);
    return h;
  }
  *dest = tmp;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT shared;
  HRESULT h = detail::variant_by_value(src, &shared);
  if (FAILED(h)) return h;
  VARIANT tmp;
  h = copy_value(&tmp, &shared);
  if (FAILED(h)) return h;
  h = VariantClear(dest);  // may free src's contents when dest == src; tmp owns a copy
  if (FAILED(h)) {
    VariantClear(&tmp);
    return h;
  }
  *dest = tmp;
  return S_OK;
}

}  // extern "C"

// ---- Variant -------------------------------------------------------------------------------

Variant::Variant(const Variant& o) : Variant(o.v_) {}

Variant::Variant(const VARIANT& v) {
  VariantInit(&v_);
  check(VariantCopy(&v_, &v));
}

Variant Variant::null() {
  Variant r;
  r.v_.vt = VT_NULL;
  return r;
}

Variant Variant::from_i2(SHORT v) {
  Variant r;
  r.v_.vt = VT_I2;
  r.v_.iVal = v;
  return r;
}

Variant Variant::from_i4(LONG v) {
  Variant r;
  r.v_.vt = VT_I4;
  r.v_.lVal = v;
  return r;
}

Variant Variant::from_r4(float v) {
  Variant r;
  r.v_.vt = VT_R4;
  r.v_.fltVal = v;
  return r;
}

Variant Variant::from_r8(double v) {
  Variant r;
  r.v_.vt = VT_R8;
  r.v_.dblVal = v;
  return r;
}

Variant Variant::from_bool(bool v) {
  return from_bool_raw(v ? VARIANT_TRUE : VARIANT_FALSE);
}

Variant Variant::from_bool_raw(VARIANT_BOOL v) {
  Variant r;
  r.v_.vt = VT_BOOL;
  r.v_.boolVal = v;
  return r;
}

Variant Variant::from_cy(CY v) {
  Variant r;
  r.v_.vt = VT_CY;
  r.v_.cyVal = v;
  return r;
}

Variant Variant::from_string(std::u16string_view s) {
  Variant r;
  Bstr b(s);
  r.v_.vt = VT_BSTR;
  r.v_.bstrVal = b.detach();
  return r;
}

Variant Variant::from_dispatch(IDispatch* p) {
  Variant r;
  r.v_.vt = VT_DISPATCH;
  r.v_.pdispVal = p;
  if (p) p->AddRef();
  return r;
}

Variant Variant::from_unknown(IUnknown* p) {
  Variant r;
  r.v_.vt = VT_UNKNOWN;
  r.v_.punkVal = p;
  if (p) p->AddRef();
  return r;
}

Variant Variant::from_error(SCODE code) {
  Variant r;
  r.v_.vt = VT_ERROR;
  r.v_.scode = code;
  return r;
}

void Variant::copy_to(VARIANT* out) const {
  if (!out) throw ComError(E_POINTER);
  VariantInit(out);
  check(VariantCopy(out, &v_));
}

Variant Variant::changed_to(VARTYPE vt) const {
  Variant r;
  check(VariantChangeType(r.get(), &v_, 0, vt));
  return r;
}

SHORT Variant::to_i2() const {
  return changed_to(VT_I2).v_.iVal;
}
LONG Variant::to_i4() const {
  return changed_to(VT_I4).v_.lVal;
}
float Variant::to_r4() const {
  return changed_to(VT_R4).v_.fltVal;
}
double Variant::to_r8() const {
  return changed_to(VT_R8).v_.dblVal;
}
VARIANT_BOOL Variant::to_bool() const {
  return changed_to(VT_BOOL).v_.boolVal;
}
CY Variant::to_cy() const {
  return changed_to(VT_CY).v_.cyVal;
}

std::u16string Variant::to_string() const {
  Variant s = changed_to(VT_BSTR);
  return std::u16string(bstr_view(s.v_.bstrVal));
}

ComPtr<IDispatch> Variant::to_dispatch() const {
  VARIANT value;
  check(detail::variant_by_value(&v_, &value));
  switch (value.vt) {
    case VT_DISPATCH:
      return ComPtr<IDispatch>(value.pdispVal);
    case VT_UNKNOWN: {
      if (!value.punkVal) return {};
      ComPtr<IDispatch> d;
      check(value.punkVal->QueryInterface(IID_IDispatch, d.put_void()));
      return d;
    }
    case VT_EMPTY:
      return {};
    default:
      throw ComError(DISP_E_TYPEMISMATCH);
  }
}

// The friend declaration in the class does not carry the class's visibility; export it here.
SCRIVORA_OLE_API bool operator==(const Variant& a, const Variant& b);

bool operator==(const Variant& a, const Variant& b) {
  const VARIANT& x = a.v_;
  const VARIANT& y = b.v_;
  if (x.vt != y.vt) return false;
  if (x.vt & VT_BYREF) return x.byref == y.byref;
  switch (x.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_I2:
      return x.iVal == y.iVal;
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
      return x.lVal == y.lVal;
    case VT_R4:
      return x.fltVal == y.fltVal;
    case VT_R8:
      return x.dblVal == y.dblVal;
    case VT_DATE:
      return x.date == y.date;
    case VT_CY:
      return x.cyVal.int64 == y.cyVal.int64;
    case VT_BSTR:
      return bstr_view(x.bstrVal) == bstr_view(y.bstrVal);
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return x.punkVal == y.punkVal;
    case VT_ERROR:
      return x.scode == y.scode;
    case VT_BOOL:
      return x.boolVal == y.boolVal;
    case VT_I1:
    case VT_UI1:
      return x.bVal == y.bVal;
    case VT_UI2:
      return x.uiVal == y.uiVal;
    case VT_I8:
    case VT_UI8:
      return x.llVal == y.llVal;
    case VT_DECIMAL:
      return std::memcmp(&x, &y, sizeof(DECIMAL)) == 0;
    default:
      return false;
  }
}

}  // namespace ole
