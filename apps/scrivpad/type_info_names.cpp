// Reading names out of ITypeInfo.
#include "apps/scrivpad/type_info_names.h"

#include "platform/ole/bstr.h"
#include "platform/ole/com_ptr.h"

namespace scrivpad {

// Reads names, help strings and interfaces from COM type information, copying texts into Qt
// strings and releasing what the calls hand out. The two object-based lookups start from
// IProvideClassInfo: event_type_info walks the interfaces of the class, while interface_by_name
// goes up to the containing type library and searches it by name. Failures come back as empty or
// null results, not as exceptions.
QString to_qstring(ole::BSTR text) {
  const auto view = ole::bstr_view(text);
  return QString::fromUtf16(view.data(), qsizetype(view.size()));
}

// GetNames puts the member's own name first and its parameter names after it, at most 32 in all
// here. The caller owns each returned BSTR, so each is freed once its text is copied.
std::vector<QString> member_names(ole::ITypeInfo* info, ole::MEMBERID id) {
  std::vector<QString> out;
  ole::BSTR names[32] = {};
  ole::UINT count = 0;
  if (!info || ole::FAILED(info->GetNames(id, names, 32, &count))) return out;
  for (ole::UINT i = 0; i < count; ++i) {
    out.push_back(to_qstring(names[i]));
    ole::SysFreeString(names[i]);
  }
  return out;
}

QString help_string(ole::ITypeInfo* info, ole::MEMBERID id) {
  ole::BSTR doc = nullptr;
  if (!info || ole::FAILED(info->GetDocumentation(id, nullptr, &doc, nullptr, nullptr))) return {};
  // `owned` frees the BSTR on return, after to_qstring has copied the text.
  const auto owned = ole::Bstr::attach(doc);
  return to_qstring(owned.get());
}

ole::ComPtr<ole::ITypeInfo> event_type_info(ole::IUnknown* object) {
  auto provide =
      ole::ComPtr<ole::IUnknown>(object).query<ole::IProvideClassInfo>(ole::IID_IProvideClassInfo);
  ole::ComPtr<ole::ITypeInfo> coclass;
  if (!provide || ole::FAILED(provide->GetClassInfo(coclass.put()))) return {};
  ole::TYPEATTR* attr = nullptr;
  if (ole::FAILED(coclass->GetTypeAttr(&attr))) return {};
  // The count is copied out because `attr` may not be used after ReleaseTypeAttr.
  const ole::WORD impl_count = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  for (ole::UINT i = 0; i < impl_count; ++i) {
    ole::INT flags = 0;
    if (ole::FAILED(coclass->GetImplTypeFlags(i, &flags))) continue;
    // Both flags are required: the default flag alone marks the default incoming interface, and
    // the source flag alone marks an additional event interface.
    if ((flags & (ole::IMPLTYPEFLAG_FSOURCE | ole::IMPLTYPEFLAG_FDEFAULT)) !=
        (ole::IMPLTYPEFLAG_FSOURCE | ole::IMPLTYPEFLAG_FDEFAULT))
      continue;
    ole::HREFTYPE ref = 0;
    ole::ComPtr<ole::ITypeInfo> events;
    if (ole::SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref)) &&
        ole::SUCCEEDED(coclass->GetRefTypeInfo(ref, events.put())))
      return events;
  }
  return {};
}

// Stops at the first type with this name. If its information cannot be read the result is null,
// and no later type is tried.
ole::ComPtr<ole::IDispatch> interface_by_name(ole::IUnknown* object, std::u16string_view name) {
  auto provide =
      ole::ComPtr<ole::IUnknown>(object).query<ole::IProvideClassInfo>(ole::IID_IProvideClassInfo);
  ole::ComPtr<ole::ITypeInfo> coclass;
  if (!provide || ole::FAILED(provide->GetClassInfo(coclass.put()))) return {};
  ole::ComPtr<ole::ITypeLib> library;
  ole::UINT index = 0;
  if (ole::FAILED(coclass->GetContainingTypeLib(library.put(), &index))) return {};
  for (ole::UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
    ole::BSTR type_name = nullptr;
    if (ole::FAILED(library->GetDocumentation(ole::INT(i), &type_name, nullptr, nullptr, nullptr)))
      continue;
    // Compared before the free, since the view points into the BSTR.
    const bool found = ole::bstr_view(type_name) == name;
    ole::SysFreeString(type_name);
    if (!found) continue;
    ole::ComPtr<ole::ITypeInfo> info;
    ole::TYPEATTR* attr = nullptr;
    if (ole::FAILED(library->GetTypeInfo(i, info.put())) || ole::FAILED(info->GetTypeAttr(&attr)))
      return {};
    // A copy of the IID, which has to outlive the attributes released on the next line.
    const ole::GUID iid = attr->guid;
    info->ReleaseTypeAttr(attr);
    ole::ComPtr<ole::IDispatch> result;
    // An object that refuses this IID leaves `result` null, which is what the caller then gets.
    object->QueryInterface(iid, result.put_void());
    return result;
  }
  return {};
}

}  // namespace scrivpad
