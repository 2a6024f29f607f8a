// Variant: an owned VARIANT, cleared when it goes away. The layout is the ABI's, so a
// Variant can be passed wherever a VARIANT* is expected (get()).
#pragma once

#include <string>
#include <string_view>

#include "platform/ole/abi.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_ptr.h"

namespace ole {

class SCRIVORA_OLE_API Variant {
 public:
  Variant() noexcept { VariantInit(&v_); }
  Variant(const Variant& o);
  Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
  explicit Variant(const VARIANT& v);  // deep copy
  ~Variant() { VariantClear(&v_); }
  Variant& operator=(Variant o) noexcept {
    std::swap(v_, o.v_);
    return *this;
  }

  static Variant null();
  static Variant from_i2(SHORT v);
  static Variant from_i4(LONG v);
  static Variant from_r4(float v);
  static Variant from_r8(double v);
  static Variant from_bool(bool v);  // VT_BOOL, True = -1
  static Variant from_bool_raw(VARIANT_BOOL v);
  static Variant from_cy(CY v);
  static Variant from_string(std::u16string_view s);
  static Variant from_dispatch(IDispatch* p);  // AddRefs
  static Variant from_unknown(IUnknown* p);    // AddRefs
  static Variant from_error(SCODE code);
  static Variant attach(VARIANT v) noexcept {  // adopts v
    Variant r;
    r.v_ = v;
    return r;
  }

  VARTYPE vt() const noexcept { return v_.vt; }
  bool is_empty() const noexcept { return v_.vt == VT_EMPTY; }
  bool is_null() const noexcept { return v_.vt == VT_NULL; }
  const VARIANT& raw() const noexcept { return v_; }
  VARIANT* get() noexcept { return &v_; }
  const VARIANT* get() const noexcept { return &v_; }
  VARIANT* put() noexcept {  // for out-parameters
    VariantClear(&v_);
    return &v_;
  }
  VARIANT detach() noexcept {
    VARIANT r = v_;
    VariantInit(&v_);
    return r;
  }
  // Copies into an out-parameter that the receiver clears.
  void copy_to(VARIANT* out) const;

  // Coercions by the automation rules (VariantChangeType); throw ComError on failure
  // (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW ...). By-reference variants are followed.
  Variant changed_to(VARTYPE vt) const;
  SHORT to_i2() const;
  LONG to_i4() const;
  float to_r4() const;
  double to_r8() const;
  VARIANT_BOOL to_bool() const;
  CY to_cy() const;
  std::u16string to_string() const;
  ComPtr<IDispatch> to_dispatch() const;  // null pointer when it holds Nothing

  friend bool operator==(const Variant& a, const Variant& b);  // same type and value

 private:
  VARIANT v_;
};

}  // namespace ole
