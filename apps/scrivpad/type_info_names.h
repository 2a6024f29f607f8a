// Small readers of type information for the editor: member names with their parameter
// names, and help strings, freeing what the type information hands out.
#pragma once

#include <QString>
#include <vector>

#include "platform/ole/com_ptr.h"
#include "platform/ole/typelib_abi.h"

namespace scrivpad {

QString to_qstring(ole::BSTR text);
std::vector<QString> member_names(ole::ITypeInfo* info, ole::MEMBERID id);
QString help_string(ole::ITypeInfo* info, ole::MEMBERID id);
// The default source (event) interface of an object's class, or null.
ole::ComPtr<ole::ITypeInfo> event_type_info(ole::IUnknown* object);

}  // namespace scrivpad
