// Reading and writing a font object's properties late-bound, by the standard font
// DISPIDs, as the dialogs do with any font they are handed (the box's, the preview's).
#pragma once

#include "platform/ole/abi.h"
#include "platform/ole/variant.h"

namespace scrivora {

// Both throw ole::ComError when the font is Nothing or refuses the call.
ole::Variant get_font_property(ole::IFontDisp* font, ole::DISPID id);
void put_font_property(ole::IFontDisp* font, ole::DISPID id, const ole::Variant& value);

}  // namespace scrivora
