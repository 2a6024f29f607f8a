// The control's automation surface: the identities of the library `kelvane`, the
// coclass `Scrivora`, the interfaces `_Scrivora`, `_ScrivoraArrange` and `__Scrivora` and
// the enumerations,
// and the one declaration of every property, method and event, from which dispatch, the
// dual vtable, the property categories and the type library are all derived.
#pragma once

#include "platform/ole/dispatch.h"
#include "platform/ole/dispatch_vtable.h"
#include "platform/ole/typelib.h"

namespace kelvane {

using ole::GUID;

// Fixed once for the product; never change them.
inline constexpr GUID LIBID_kelvane{
    0x18855f48, 0xa4b8, 0x482c, {0xa0, 0x70, 0x61, 0x4c, 0x6d, 0xf9, 0xc2, 0xa2}};
inline constexpr GUID CLSID_Scrivora{
    0x90f8bd2b, 0xd0a1, 0x4d64, {0xac, 0x0c, 0x9b, 0x87, 0x2e, 0xfe, 0x95, 0xdf}};
inline constexpr GUID IID__Scrivora{
    0xae043c4c, 0x5b70, 0x4878, {0x94, 0x3d, 0xfe, 0x3f, 0xbb, 0x15, 0x21, 0x74}};
// The second dual interface of the control: the arrangement pass's switches.
inline constexpr GUID IID__ScrivoraArrange{
    0x1b740950, 0xebba, 0x4455, {0x89, 0xd0, 0xde, 0xe6, 0x3f, 0xeb, 0x12, 0xb1}};
inline constexpr GUID DIID___Scrivora{
    0x4c015fbe, 0x9a9f, 0x4f4f, {0x9e, 0x42, 0x0f, 0x7a, 0xbc, 0x50, 0x98, 0x72}};
inline constexpr GUID GUID_eBorderStyle{
    0x9bdd87a1, 0x1bd7, 0x440f, {0x92, 0xe4, 0x81, 0x8f, 0xb2, 0xfc, 0x99, 0xdb}};
inline constexpr GUID GUID_eFind{
    0x412db792, 0xe4bd, 0x4a00, {0x97, 0x9c, 0x84, 0xe4, 0xcd, 0x97, 0x84, 0x0b}};
inline constexpr GUID GUID_eFileType{
    0x31970bc2, 0xa1ba, 0x49cc, {0xa6, 0x59, 0xb0, 0xae, 0x6a, 0x37, 0xc9, 0xc4}};
inline constexpr GUID GUID_eMousePointer{
    0x955d6f2c, 0x32a3, 0x4d5a, {0xae, 0xc5, 0x4d, 0xd9, 0x87, 0xe3, 0xe2, 0x1d}};
inline constexpr GUID GUID_eReplace{
    0xb637b6a4, 0xf7f1, 0x465d, {0xb6, 0x5b, 0x26, 0x60, 0xb9, 0x81, 0x46, 0x32}};
inline constexpr GUID GUID_eScrollBars{
    0x8f8e4604, 0x880d, 0x453e, {0xb4, 0xad, 0x9f, 0xa3, 0xe0, 0x7b, 0xa9, 0xbe}};
// The drag-and-drop data object of the rich text box's library.
inline constexpr GUID IID_DataObject{
    0x830c2098, 0x8fee, 0x4b49, {0x9c, 0xb6, 0xd7, 0x80, 0xbe, 0xd2, 0x48, 0x97}};
// OLE_COLOR of the automation library.
inline constexpr GUID GUID_OLE_COLOR{
    0x66504301, 0xbe0f, 0x101a, {0x8b, 0xbb, 0x00, 0xaa, 0x00, 0x30, 0x0c, 0xab}};

inline constexpr ole::WORD LibraryMajor = 3;
inline constexpr ole::WORD LibraryMinor = 0;

// `_Scrivora`: its bindings take a scrivora::Scrivora* as the object.
const ole::InterfaceDecl& scrivora_interface();
// `_ScrivoraArrange`: its bindings take a scrivora::Scrivora* too.
const ole::InterfaceDecl& scrivora_arrange_interface();
const ole::VtableSlot* scrivora_arrange_vtable();
// `__Scrivora`: the events, declared only (raised, never invoked on the control).
const ole::InterfaceDecl& scrivora_events();
// The dual vtable of `_Scrivora`: seven IDispatch slots, then its rows in order.
const ole::VtableSlot* scrivora_vtable();
// The whole type library `kelvane`.
ole::LibraryModel kelvane_library();

}  // namespace kelvane
