// Small readers of type information for the editor: member names with their parameter
// names, and help strings, freeing what the type information hands out.
#pragma once

#include <QString>
#include <string_view>
#include <vector>

#include "platform/ole/com_ptr.h"
#include "platform/ole/typelib_abi.h"

namespace scrivpad {

QString to_qstring(ole::BSTR text);
std::vector<QString> member_names(ole::ITypeInfo* info, ole::MEMBERID id);
QString help_string(ole::ITypeInfo* info, ole::MEMBERID id);
// The default source (event) interface of an object's class, or null.
ole::ComPtr<ole::ITypeInfo> event_type_info(ole::IUnknown* object);
// The interface of this name in the type library of an object's class, asked for by its
// IID from the type information (as a host that has only the library does); null when the
// library or the object has none.
ole::ComPtr<ole::IDispatch> interface_by_name(ole::IUnknown* object, std::u16string_view name);

}  // namespace scrivpad
