// A small declared interface for the dispatch tests: a property of each kind, an indexed
// property with a by-reference index, methods with by-reference and optional parameters,
// and a member that raises an error.
#pragma once

#include <string>

#include "platform/ole/com_error.h"
#include "platform/ole/dispatch.h"

namespace widget {

using namespace ole;

// The object behind the declared interface. Item accepts indexes 0 to 3, matching the four
// elements of items, so resizing the array means changing both range checks below.
struct Widget {
  LONG count = 0;
  std::u16string name;
  Variant items[4];
  SHORT last_index = -1;
};

// The callbacks receive the object as an untyped pointer. The cast checks nothing, so the caller
// must pass the address of a Widget.
inline Widget& self(void* o) {
  return *static_cast<Widget*>(o);
}

// By reference, so that the getter of Item can hand a changed index back to the caller.
inline constexpr ParamDecl item_index[] = {{u"Index", {VT_I2}, Pass::ByReference}};
inline constexpr ParamDecl add_params[] = {{u"A", {VT_I4}}, {u"B", {VT_I4}}};
inline constexpr ParamDecl bump_params[] = {{u"N", {VT_I4}, Pass::ByReference},
                                            {u"Text", {VT_BSTR}, Pass::ByReference}};
// Second is a VARIANT because it must also be able to carry the marker for an omitted argument.
inline constexpr ParamDecl opt_params[] = {
    {u"First", {VT_I4}}, {u"Second", {VT_VARIANT}, Pass::ByValue, Need::Optional}};

// In each row the getter comes before the setter. A setter finds its value after the index
// arguments: a[0] for Count and Name, but a[1] for Item, whose index takes a[0].
inline constexpr std::array<PropertyDecl, 3> properties{{
    {u"Count",
     1,
     {VT_I4},
     u"The count.",
     PROPCAT_Behavior,
     [](void* o, std::span<Variant>, Variant& r) { r = Variant::from_i4(self(o).count); },
     [](void* o, std::span<Variant> a, Variant&) { self(o).count = a[0].to_i4(); }},
    {u"Name",
     2,
     {VT_BSTR},
     u"The name.",
     0,
     [](void* o, std::span<Variant>, Variant& r) { r = Variant::from_string(self(o).name); },
     [](void* o, std::span<Variant> a, Variant&) { self(o).name = a[0].to_string(); }},
    {u"Item",
     3,
     {VT_VARIANT},
     u"An item.",
     0,
     [](void* o, std::span<Variant> a, Variant& r) {
       const SHORT i = a[0].to_i2();
       // The check runs before items is touched; -1 and 4 both raise the error and leave the index
       // argument as it was.
       if (i < 0 || i > 3) throw ComError(CTL_E_INVALIDPROPERTYARRAYINDEX);
       r = self(o).items[i];
       // The element is already in r, so changing the argument cannot affect the result: reading
       // Item with index 2 returns items[2] and leaves 102 in the caller's index.
       a[0] = Variant::from_i2(static_cast<SHORT>(i + 100));  // shows write-back
     },
     [](void* o, std::span<Variant> a, Variant&) {
       const SHORT i = a[0].to_i2();
       if (i < 0 || i > 3) throw ComError(CTL_E_INVALIDPROPERTYARRAYINDEX);
       self(o).items[i] = a[1];
     },
     PutKind::Let,
     item_index},
}};

inline constexpr std::array<MethodDecl, 4> methods{{
    {u"Add",
     10,
     add_params,
     {VT_I4},
     u"Adds.",
     [](void*, std::span<Variant> a, Variant& r) {
       r = Variant::from_i4(a[0].to_i4() + a[1].to_i4());
     }},
    {u"Bump",
     11,
     bump_params,
     {},
     u"Bumps.",
     [](void*, std::span<Variant> a, Variant&) {
       // Results leave through the arguments instead of r: N = 4 becomes 5 and Text "a" becomes
       // "a!".
       a[0] = Variant::from_i4(a[0].to_i4() + 1);
       a[1] = Variant::from_string(a[1].to_string() + u"!");
     }},
    {u"Fail",
     12,
     {},
     {},
     u"Fails.",
     [](void*, std::span<Variant>, Variant&) {
       throw ComError(CTL_E_INVALIDPROPERTYVALUE, u"", u"");
     }},
    {u"Opt",
     13,
     opt_params,
     {VT_I4},
     u"Optional second.",
     [](void*, std::span<Variant> a, Variant& r) {
       // An omitted Second arrives as VT_ERROR. With First = 5 the result is -1 when Second is
       // left out and 5 when it is given.
       r = Variant::from_i4(a[1].vt() == VT_ERROR ? -1 : a[0].to_i4());
     }},
}};

// Properties and methods are flattened into one table at compile time. Row positions are visible
// to callers that fetch functions by index, so reordering or inserting a declaration moves the
// rows after it.
inline constexpr auto funcs = expand(properties, methods);

inline constexpr GUID iid{
    0x1c0e5a10, 0x2b3d, 0x4e5f, {0x80, 0x91, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6, 0xf7}};
inline constexpr InterfaceDecl decl{u"_Widget", iid, InterfaceKind::Dual, 0, funcs, u"", u"Widget"};

}  // namespace widget
