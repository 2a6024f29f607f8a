// The in-memory model of a type library (library, coclasses, dual and dispatch-only
// interfaces, enumerations, aliases) and its compact binary form, the one a library
// file carries as its TYPELIB resource. ITypeLib / ITypeInfo objects are served over
// this model (typelib_object.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ole/abi.h"
#include "platform/ole/typelib_abi.h"

namespace ole {

// A type as a member uses it: an automation type, optionally named after a type of
// this library or of a library it refers to ("OLE_COLOR", "IFontDisp", "eFileType").
// A named VT_DISPATCH is a pointer to that interface.
struct TypeRef {
  VARTYPE vt = VT_EMPTY;  // VT_EMPTY: no type (a method returning nothing)
  std::u16string name;
  friend bool operator==(const TypeRef&, const TypeRef&) = default;
};

struct ParamModel {
  std::u16string name;
  TypeRef type;
  bool by_ref = false;
  bool optional = false;
  friend bool operator==(const ParamModel&, const ParamModel&) = default;
};

struct FuncModel {
  std::u16string name;
  DISPID id = 0;
  INVOKEKIND kind = INVOKE_FUNC;
  std::vector<ParamModel> params;  // for a put, the value is the last parameter
  TypeRef result;                  // VT_EMPTY when nothing is returned
  std::u16string help;
  WORD flags = 0;        // FUNCFLAG_
  PROPCAT category = 0;  // the property browser's category; 0 for none
  friend bool operator==(const FuncModel&, const FuncModel&) = default;
};

struct ConstModel {
  std::u16string name;
  LONG value = 0;
  friend bool operator==(const ConstModel&, const ConstModel&) = default;
};

struct ImplModel {
  std::u16string name;  // an interface of this library
  INT flags = 0;        // IMPLTYPEFLAG_
  friend bool operator==(const ImplModel&, const ImplModel&) = default;
};

struct TypeModel {
  TYPEKIND kind = TKIND_DISPATCH;
  std::u16string name;
  GUID guid{};
  std::u16string help;
  WORD flags = 0;                  // TYPEFLAG_
  std::vector<FuncModel> funcs;    // interfaces
  std::vector<ConstModel> consts;  // enumerations
  std::vector<ImplModel> impls;    // coclasses
  TypeRef alias;                   // aliases
  friend bool operator==(const TypeModel&, const TypeModel&) = default;
};

struct LibraryModel {
  std::u16string name;
  std::u16string help;
  GUID guid{};
  LCID lcid = 0;
  WORD major = 0;
  WORD minor = 0;
  WORD flags = 0;  // LIBFLAG_
  std::vector<TypeModel> types;
  // Types of other libraries that members refer to by name (OLE_COLOR, IFontDisp ...);
  // reachable through GetRefTypeInfo, not counted by GetTypeInfoCount.
  std::vector<TypeModel> imported;

  SCRIVORA_OLE_API const TypeModel* find(std::u16string_view name) const;
  friend bool operator==(const LibraryModel&, const LibraryModel&) = default;
};

// The binary form: little-endian, length-prefixed UTF-16 strings, a magic and a version.
SCRIVORA_OLE_API std::vector<std::uint8_t> serialize(const LibraryModel& lib);
// Throws ComError(TYPE_E_CANTLOADLIBRARY) on anything malformed; never reads out of bounds.
SCRIVORA_OLE_API LibraryModel deserialize(std::span<const std::uint8_t> bytes);

}  // namespace ole
