// The container seam: what the control needs of the container that hosts it.
#pragma once

#include <span>
#include <string_view>

#include "platform/ole/abi.h"

namespace scrivora {

class ControlSite {
 public:
  // The control's own current size, twips.
  virtual float Width() = 0;
  virtual float Height() = 0;
  // The property-change notification, naming the property exactly as declared.
  virtual void PropertyChanged(std::u16string_view name) = 0;
  // Raises an event of __Scrivora to every connected sink. `args` are in declaration
  // order (not DISPPARAMS order); each is VT_BYREF and points at the box's variable.
  virtual void RaiseEvent(ole::DISPID id, std::span<ole::VARIANT> args) = 0;

 protected:
  ~ControlSite() = default;
};

}  // namespace scrivora
