// The editor's late-bound calls on the control: the runtime's client layer
// (ole::Automation: names resolved without regard to case, arguments in declaration order,
// failures as ole::ComError with the member's description), taking the editor's argument
// lists of plain values.
#pragma once

#include <string_view>
#include <vector>

#include "platform/ole/automation.h"

namespace scrivpad {

class Automation : public ole::Automation {
 public:
  using ole::Automation::Automation;

  // A method call; the result is Empty for a method that returns nothing.
  ole::Variant call(std::u16string_view name, std::vector<ole::Variant> args = {}) const {
    return ole::Automation::call(name, {args.begin(), args.end()});
  }
  // The same by dispatch id, for callers that took the ids from type information.
  ole::Variant invoke(ole::DISPID id, ole::WORD flags, std::vector<ole::Variant> args) const {
    return ole::Automation::invoke(id, flags, {args.begin(), args.end()});
  }
};

}  // namespace scrivpad
