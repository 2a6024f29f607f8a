// The font object's properties as one table: DISPID, name, automation type and
// accessors. Dispatch, GetIDsOfNames and the property bag are all driven by it.
#pragma once

#include <span>
#include <string_view>

#include "platform/ole/abi.h"
#include "platform/ole/variant.h"

namespace font {

class FontObject;

struct FontProperty {
  ole::DISPID dispid;
  std::u16string_view name;  // also the property-bag key
  ole::VARTYPE type;
  ole::Variant (*get)(const FontObject& font);
  void (*set)(FontObject& font, const ole::Variant& value);  // value already of `type`
};

// In DISPID order, which is also the order of the property-bag keys.
std::span<const FontProperty> font_properties();
const FontProperty* find_font_property(ole::DISPID dispid);
// Names compare without regard to ASCII case, as automation names do.
const FontProperty* find_font_property(std::u16string_view name);

}  // namespace font
