// Late-bound property get and put on a font object.
#include "dialogs/font_dispatch.h"

#include "platform/ole/com_error.h"

namespace scrivora {
namespace {

// The error a late-bound call on Nothing gives.
inline constexpr ole::HRESULT ObjectVariableNotSet = ole::hr(0x800A005B);

}  // namespace

ole::Variant get_font_property(ole::IFontDisp* font, ole::DISPID id) {
  if (!font) throw ole::ComError(ObjectVariableNotSet);
  ole::DISPPARAMS none{nullptr, nullptr, 0, 0};
  ole::Variant result;
  ole::check(font->Invoke(id, ole::GUID_NULL, 0, ole::DISPATCH_PROPERTYGET, &none, result.put(),
                          nullptr, nullptr));
  return result;
}

void put_font_property(ole::IFontDisp* font, ole::DISPID id, const ole::Variant& value) {
  if (!font) throw ole::ComError(ObjectVariableNotSet);
  ole::Variant argument = value;
  ole::DISPID named = ole::DISPID_PROPERTYPUT;
  ole::DISPPARAMS params{argument.get(), &named, 1, 1};
  ole::check(font->Invoke(id, ole::GUID_NULL, 0, ole::DISPATCH_PROPERTYPUT, &params, nullptr,
                          nullptr, nullptr));
}

}  // namespace scrivora
