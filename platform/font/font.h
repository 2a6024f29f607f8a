// The standard font object: a reference-counted object offering IFont and IFontDisp
// (Name, Size as CY points, Bold, Italic, Underline, Strikethrough, Weight, Charset),
// property-change notification to IPropertyNotifySink sinks through its connection
// point, IPersistPropertyBag, and Clone. Fonts are shared by reference everywhere.
#pragma once

#include <string>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"

namespace font {

struct FontDesc {
  std::u16string name = u"Arial";
  ole::CY size{80000};  // 8 points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  ole::SHORT weight = 400;  // 700 when bold
  ole::SHORT charset = 0;
};

// A new font object (reference count 1, owned by the returned pointer).
ole::ComPtr<ole::IFontDisp> make_font(const FontDesc& desc);

// The attributes of any IFont/IFontDisp, read through IFont when the object offers it
// and through IDispatch otherwise. Throws ole::ComError when they cannot be read.
FontDesc describe(ole::IDispatch* font);

}  // namespace font
