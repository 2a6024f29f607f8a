// Dispatch from one declaration. An interface's members are declared once, as rows
// (name, DISPID, kind, parameters, type, help string, category, flags, binding); from
// those rows come GetIDsOfNames, Invoke, the ITypeInfo of the interface, its entry in
// the type library, the property categories and the slots of a dual vtable
// (dispatch_vtable.h).
//
// A binding is a plain function taking the object and the arguments in declaration
// order, each already coerced to its declared type; for a put the value comes last.
// A by-reference parameter's Variant may be changed by the binding; the change goes
// back to the caller when the caller passed a VT_BYREF of the declared type.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "platform/ole/abi.h"
#include "platform/ole/typelib.h"
#include "platform/ole/variant.h"

namespace ole {

enum class Pass : std::uint8_t { ByValue, ByReference };
enum class Need : std::uint8_t { Required, Optional };
enum class PutKind : std::uint8_t { Let, Set };

struct TypeDecl {
  VARTYPE vt = VT_EMPTY;       // VT_EMPTY: nothing
  std::u16string_view name{};  // enumeration, alias or interface this type is named by
};

struct ParamDecl {
  std::u16string_view name;
  TypeDecl type;
  Pass pass = Pass::ByValue;
  Need need = Need::Required;
};

using Binding = void (*)(void* object, std::span<Variant> args, Variant& result);

// One function of the interface: a method, or one accessor of a property.
struct FuncDecl {
  std::u16string_view name;
  DISPID id = 0;
  INVOKEKIND kind = INVOKE_FUNC;
  std::span<const ParamDecl> params{};  // for puts: the index parameters only
  TypeDecl type{};                      // result of a get or method; value of a put
  std::u16string_view help{};
  PROPCAT category = 0;  // 0: none
  WORD flags = 0;        // FUNCFLAG_
  Binding bind = nullptr;

  constexpr bool is_put() const {
    return kind == INVOKE_PROPERTYPUT || kind == INVOKE_PROPERTYPUTREF;
  }
};

// Row of a property: expands into its get and its put (let or set).
struct PropertyDecl {
  std::u16string_view name;
  DISPID id;
  TypeDecl type;
  std::u16string_view help;
  PROPCAT category;  // 0: non-browsable
  Binding get;
  Binding put;
  PutKind put_kind = PutKind::Let;
  std::span<const ParamDecl> index{};
};

struct MethodDecl {
  std::u16string_view name;
  DISPID id;
  std::span<const ParamDecl> params;
  TypeDecl result;
  std::u16string_view help;
  Binding call = nullptr;
  WORD flags = 0;
};

// The functions of an interface in slot order: each property's get then its put, then
// the methods. Properties without a category are marked non-browsable.
template <std::size_t P, std::size_t M>
constexpr std::array<FuncDecl, 2 * P + M> expand(const std::array<PropertyDecl, P>& props,
                                                 const std::array<MethodDecl, M>& methods) {
  std::array<FuncDecl, 2 * P + M> out{};
  std::size_t k = 0;
  for (const PropertyDecl& p : props) {
    const WORD flags = p.category == 0 ? FUNCFLAG_FNONBROWSABLE : WORD{0};
    out[k++] = FuncDecl{p.name, p.id, INVOKE_PROPERTYGET, p.index, p.type, p.help, p.category,
                        flags,  p.get};
    out[k++] = FuncDecl{
        p.name,     p.id,   p.put_kind == PutKind::Set ? INVOKE_PROPERTYPUTREF : INVOKE_PROPERTYPUT,
        p.index,    p.type, p.help,
        p.category, flags,  p.put};
  }
  for (const MethodDecl& m : methods)
    out[k++] = FuncDecl{m.name, m.id, INVOKE_FUNC, m.params, m.result, m.help, 0, m.flags, m.call};
  return out;
}

enum class InterfaceKind : std::uint8_t { Dual, DispatchOnly };

struct InterfaceDecl {
  std::u16string_view name;
  GUID iid;
  InterfaceKind kind;
  WORD flags;  // TYPEFLAG_ (FDUAL and FDISPATCHABLE are added for duals)
  std::span<const FuncDecl> funcs;
  std::u16string_view help{};
  std::u16string_view source{};  // EXCEPINFO's source when a member's error names none
};

// GetIDsOfNames over a declaration: the member name, then parameter names, which map to
// their positions. Case-insensitive. Unknown names get DISPID_UNKNOWN.
SCRIVORA_OLE_API HRESULT dispatch_ids_of_names(const InterfaceDecl& decl, LPOLESTR* names,
                                               UINT count, DISPID* ids) noexcept;

// IDispatch::Invoke over a declaration, calling the row's binding with `object`.
SCRIVORA_OLE_API HRESULT dispatch_invoke(const InterfaceDecl& decl, void* object, DISPID id,
                                         WORD flags, DISPPARAMS* params, VARIANT* result,
                                         EXCEPINFO* excepinfo, UINT* arg_err) noexcept;

// Fills EXCEPINFO from an error raised by a member (wCode 0, scode the HRESULT).
SCRIVORA_OLE_API void fill_excepinfo(EXCEPINFO* info, HRESULT code, std::u16string_view description,
                                     std::u16string_view source) noexcept;

// The category a property browser shows a DISPID under; PROPCAT_Nil when it has none.
SCRIVORA_OLE_API PROPCAT dispatch_category(const InterfaceDecl& decl, DISPID id) noexcept;

// The interface as a type library entry.
SCRIVORA_OLE_API TypeModel to_type_model(const InterfaceDecl& decl);

// Member and parameter names compare without regard to case (ASCII letters).
SCRIVORA_OLE_API bool names_equal(std::u16string_view a, std::u16string_view b) noexcept;

}  // namespace ole
