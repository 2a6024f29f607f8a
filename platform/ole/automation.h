// Late-bound calls on an automation object by member name, the way a host's script calls
// a control: objects created by ProgID, names resolved with GetIDsOfNames (without regard
// to case), arguments given in declaration order (reversed for Invoke), by-reference
// arguments passed as VT_BYREF of the parameter's declared type so their final values come
// back, and failures raised as one ComError carrying the member's error number and
// description from EXCEPINFO.
//
//   ole::Automation box = ole::Automation::create(u"kelvane.Scrivora");
//   box.put(u"Text", ole::Variant::from_string(u"Hello"));
//   ole::Variant line = ole::Variant::from_i4(0);
//   box.call(u"GetLineFromChar", {ole::by_ref(line)});
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/ole/abi.h"
#include "platform/ole/com_error.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/variant.h"

namespace ole {

// One argument of a call: a value, or a caller's Variant passed by reference.
class Arg {
 public:
  Arg(Variant value) : value_(std::move(value)) {}  // NOLINT: values are the common case
  static Arg ref(Variant& target) {
    Arg a{Variant()};
    a.target_ = &target;
    return a;
  }
  bool by_ref() const noexcept { return target_ != nullptr; }
  const Variant& value() const noexcept { return value_; }
  Variant* target() const noexcept { return target_; }

 private:
  Variant value_;
  Variant* target_ = nullptr;
};

// `target` goes to the member by reference; it holds the member's final value afterwards.
inline Arg by_ref(Variant& target) {
  return Arg::ref(target);
}

class SCRIVORA_OLE_API Automation {
 public:
  Automation() = default;
  explicit Automation(ComPtr<IDispatch> object) : object_(std::move(object)) {}
  // CLSIDFromProgID, then CoCreateInstance for IDispatch; ComError when either fails.
  static Automation create(std::u16string_view progid);

  IDispatch* object() const noexcept { return object_.get(); }
  explicit operator bool() const noexcept { return bool(object_); }

  // The DISPID of a member; ComError(DISP_E_UNKNOWNNAME) naming it when there is none.
  DISPID id_of(std::u16string_view name) const;

  // A method call; the result is Empty for a method that returns nothing.
  Variant call(std::u16string_view name, std::vector<Arg> args = {}) const;
  // A property read; `index` for a property with parameters (SelTabs(Element)).
  Variant get(std::u16string_view name, std::vector<Arg> index = {}) const;
  void put(std::u16string_view name, Variant value) const;
  void put(std::u16string_view name, std::vector<Arg> index, Variant value) const;
  // A by-reference object assignment (Set).
  void put_ref(std::u16string_view name, Variant value) const;

  // By DISPID, for callers that took the ids from type information. For a put the value
  // is the last argument.
  Variant invoke(DISPID id, WORD flags, std::vector<Arg> args) const;
  // The same without throwing: Invoke's HRESULT, the member's error in `error` (when given).
  HRESULT try_invoke(DISPID id, WORD flags, std::vector<Arg> args, Variant* result,
                     ComError* error = nullptr) const noexcept;

 private:
  ComPtr<IDispatch> object_;
};

// Stores `value`, coerced to the target's type, into a VT_BYREF argument (an event
// handler's answer to its source: a KeyAscii set to 0). DISP_E_TYPEMISMATCH when the
// argument is not by reference or the value does not convert.
SCRIVORA_OLE_API HRESULT assign_by_ref(VARIANT& target, const Variant& value) noexcept;

// The declared type of parameter `index` of the member `id` called with `flags`, from the
// object's type information, with by-reference, enumerations and aliases resolved to the
// automation type that travels (VT_I4 for an enumeration); VT_EMPTY when it is not known.
SCRIVORA_OLE_API VARTYPE declared_param_type(IDispatch* object, DISPID id, WORD flags,
                                             UINT index) noexcept;

}  // namespace ole
