// Late-bound calls on an automation object by member name, the way a host's script
// calls the control: names resolved with GetIDsOfNames, arguments given in natural
// order (reversed for Invoke), failures raised as ole::ComError with the member's
// description from EXCEPINFO.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/variant.h"

namespace scrivpad {

class Automation {
 public:
  Automation() = default;
  explicit Automation(ole::ComPtr<ole::IDispatch> object) : object_(std::move(object)) {}

  ole::IDispatch* object() const { return object_.get(); }
  explicit operator bool() const { return bool(object_); }

  ole::DISPID id_of(std::u16string_view name) const;

  // A method call; the result is Empty for a method that returns nothing.
  ole::Variant call(std::u16string_view name, std::vector<ole::Variant> args = {}) const;
  ole::Variant get(std::u16string_view name) const;
  void put(std::u16string_view name, const ole::Variant& value) const;
  // A by-reference object assignment (Set).
  void put_ref(std::u16string_view name, const ole::Variant& value) const;

  // The same by dispatch id, for callers that took the ids from type information.
  ole::Variant invoke(ole::DISPID id, ole::WORD flags, std::vector<ole::Variant> args) const;

 private:
  ole::ComPtr<ole::IDispatch> object_;
};

}  // namespace scrivpad
