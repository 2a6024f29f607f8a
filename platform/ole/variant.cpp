// VARIANT lifetime (init, clear, copy, copy with dereference) and the Variant wrapper.
#include "platform/ole/variant.h"

#include <cstring>
#include <new>

#include "platform/ole/com_error.h"

namespace ole {
namespace {

// What a VARIANT holds for each base type: how many bytes of the value union it uses (a
// by-reference variant points at exactly that many bytes) and what a copy, a clear and a
// comparison must do with it.
enum class Payload : std::uint8_t { None, Plain, Real, Text, Object, Decimal };

struct TypeRow {
  VARTYPE vt;
  std::uint8_t size;
  Payload payload;
};

constexpr TypeRow Types[] = {
    {VT_EMPTY, 0, Payload::None},       {VT_NULL, 0, Payload::None},
    {VT_I2, 2, Payload::Plain},         {VT_I4, 4, Payload::Plain},
    {VT_R4, 4, Payload::Real},          {VT_R8, 8, Payload::Real},
    {VT_CY, 8, Payload::Plain},         {VT_DATE, 8, Payload::Real},
    {VT_BSTR, 8, Payload::Text},        {VT_DISPATCH, 8, Payload::Object},
    {VT_ERROR, 4, Payload::Plain},      {VT_BOOL, 2, Payload::Plain},
    {VT_VARIANT, 0, Payload::None},     {VT_UNKNOWN, 8, Payload::Object},
    {VT_DECIMAL, 16, Payload::Decimal}, {VT_I1, 1, Payload::Plain},
    {VT_UI1, 1, Payload::Plain},        {VT_UI2, 2, Payload::Plain},
    {VT_UI4, 4, Payload::Plain},        {VT_I8, 8, Payload::Plain},
    {VT_UI8, 8, Payload::Plain},        {VT_INT, 4, Payload::Plain},
    {VT_UINT, 4, Payload::Plain},
};

const TypeRow* type_row(VARTYPE base) noexcept {
  for (const TypeRow& r : Types)
    if (r.vt == base) return &r;
  return nullptr;
}

bool valid_vartype(VARTYPE vt) noexcept {
  if (vt & VT_ARRAY) return false;  // arrays are not supported by this runtime
  if (vt & ~(VT_BYREF | VT_TYPEMASK)) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  if (!(vt & VT_BYREF) && base == VT_VARIANT) return false;  // only by reference
  if ((vt & VT_BYREF) && (base == VT_EMPTY || base == VT_NULL)) return false;
  return type_row(base) != nullptr;
}

#if SCRIVORA_OWN_RUNTIME
// Copies a by-value src into dest (which must hold nothing), taking its own references.
HRESULT copy_value(VARIANT* dest, const VARIANT* src) noexcept {
  VARIANT tmp = *src;
  if (!(src->vt & VT_BYREF)) {
    Payload p = type_row(src->vt)->payload;
    if (p == Payload::Text && src->bstrVal) {
      tmp.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                          SysStringByteLen(src->bstrVal));
      if (!tmp.bstrVal) return E_OUTOFMEMORY;
    } else if (p == Payload::Object && src->punkVal) {
      src->punkVal->AddRef();
    }
  }
  *dest = tmp;
  return S_OK;
}
#endif  // SCRIVORA_OWN_RUNTIME

// The by-value variant a VT_BYREF variant points at, in a temporary that shares the
// pointed-to resources (no references taken). VT_VARIANT | VT_BYREF is followed one level.
HRESULT dereference(const VARIANT* src, VARIANT* out) noexcept {
  VariantInit(out);
  if (!src->byref) return E_INVALIDARG;
  VARTYPE base = src->vt & VT_TYPEMASK;
  if (base == VT_VARIANT) {
    const VARIANT* inner = src->pvarVal;
    if (!valid_vartype(inner->vt)) return DISP_E_BADVARTYPE;
    if (inner->vt & VT_BYREF) {
      if ((inner->vt & VT_TYPEMASK) == VT_VARIANT) return E_INVALIDARG;
      return dereference(inner, out);
    }
    *out = *inner;
    return S_OK;
  }
  const TypeRow* row = type_row(base);
  if (row->payload == Payload::Decimal) {
    // A DECIMAL overlays the whole VARIANT; its first word is where vt lives.
    std::memcpy(out, src->pdecVal, sizeof(DECIMAL));
  } else {
    std::memcpy(&out->llVal, src->byref, row->size);
  }
  out->vt = base;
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

#if SCRIVORA_OWN_RUNTIME
extern "C" {

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof(VARIANT));
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!valid_vartype(v->vt)) return DISP_E_BADVARTYPE;
  const VARIANT old = *v;
  // Emptied first: a Release may re-enter code that looks at this variant.
  VariantInit(v);
  if (!(old.vt & VT_BYREF)) {
    Payload p = type_row(old.vt)->payload;
    if (p == Payload::Text) SysFreeString(old.bstrVal);
    if (p == Payload::Object && old.punkVal) old.punkVal->Release();
  }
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
#endif  // SCRIVORA_OWN_RUNTIME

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
      HRESULT h = value.punkVal->QueryInterface(IID_IDispatch, d.put_void());
      if (h == E_NOINTERFACE) throw ComError(DISP_E_TYPEMISMATCH);
      check(h);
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
  const TypeRow* row = type_row(x.vt);
  if (!row) return false;
  switch (row->payload) {
    case Payload::None:
      return true;
    case Payload::Plain:
      return std::memcmp(&x.llVal, &y.llVal, row->size) == 0;
    case Payload::Real:
      return row->size == 4 ? x.fltVal == y.fltVal : x.dblVal == y.dblVal;
    case Payload::Text:
      return bstr_view(x.bstrVal) == bstr_view(y.bstrVal);
    case Payload::Object:
      return x.punkVal == y.punkVal;
    case Payload::Decimal:  // every byte of the DECIMAL but its first word, which is vt
      return std::memcmp(reinterpret_cast<const char*>(&x) + sizeof(VARTYPE),
                         reinterpret_cast<const char*>(&y) + sizeof(VARTYPE),
                         sizeof(DECIMAL) - sizeof(VARTYPE)) == 0;
  }
  return false;
}

}  // namespace ole
