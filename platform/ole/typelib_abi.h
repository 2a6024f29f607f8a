// Type information ABI: TYPEATTR, FUNCDESC, VARDESC, ELEMDESC, TYPEDESC, PARAMDESC,
// TLIBATTR and the ITypeInfo / ITypeLib interfaces, laid out as documented for 64-bit,
// plus the exported LoadTypeLib that reads a library file's type library resource.
#pragma once

#include "platform/ole/abi.h"

namespace ole {

using HREFTYPE = DWORD;
using ULONG_PTR = std::uintptr_t;
using REFGUID = const GUID&;

// Fixes the binary layout through which type information crosses between components. A client gets
// a TYPEATTR, FUNCDESC or VARDESC from ITypeInfo, or a TLIBATTR from ITypeLib, reads its fields
// directly, and hands it back through the matching Release method. Field order, enum width and the
// order of virtual methods are therefore all part of the contract, and the static_asserts stop the
// build when a structure's size drifts.
enum TYPEKIND : INT {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  // read_type uses this as the highest kind it accepts, so an enumerator added after it would be
  // refused on loading.
  TKIND_UNION = 7,
};

enum SYSKIND : INT { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };
enum FUNCKIND : INT {
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL = 1,
  FUNC_NONVIRTUAL = 2,
  FUNC_STATIC = 3,
  FUNC_DISPATCH = 4,
};
// Each value is its own bit, matching the DISPATCH_ flags passed to Invoke. A property's get and
// put are separate functions that share a member id and differ in this value.
enum INVOKEKIND : INT {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};
enum CALLCONV : INT { CC_CDECL = 1, CC_STDCALL = 4 };
enum VARKIND : INT { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 };

// These bits combine: a dual, automation-compatible, dispatchable interface has 0x40 | 0x100 |
// 0x1000 = 0x1140.
inline constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FCONTROL = 0x20;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FRESTRICTED = 0x200;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

inline constexpr WORD FUNCFLAG_FRESTRICTED = 0x1;
inline constexpr WORD FUNCFLAG_FSOURCE = 0x2;
inline constexpr WORD FUNCFLAG_FBINDABLE = 0x4;
inline constexpr WORD FUNCFLAG_FHIDDEN = 0x40;
inline constexpr WORD FUNCFLAG_FNONBROWSABLE = 0x400;

// A return value passed as a parameter combines FOUT and FRETVAL, giving 0xA.
inline constexpr USHORT PARAMFLAG_NONE = 0;
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x8;
inline constexpr USHORT PARAMFLAG_FOPT = 0x10;

// On a coclass, FDEFAULT | FSOURCE (3) marks the default event interface, and FDEFAULT alone the
// default incoming one.
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;
inline constexpr INT IMPLTYPEFLAG_FRESTRICTED = 0x4;

inline constexpr WORD LIBFLAG_FRESTRICTED = 0x1;
inline constexpr WORD LIBFLAG_FCONTROL = 0x2;
inline constexpr WORD LIBFLAG_FHIDDEN = 0x4;
inline constexpr WORD LIBFLAG_FHASDISKIMAGE = 0x8;

// In place of a member id, this asks ITypeInfo::GetDocumentation about the type itself.
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

struct ARRAYDESC;

// vt selects the valid union member, and for simple types such as VT_I4 none is. A pointer to a
// named type takes two of these: VT_PTR, whose lptdesc leads to a VT_USERDEFINED holding the
// hreftype.
struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;  // VT_PTR, VT_SAFEARRAY
    ARRAYDESC* lpadesc;
    HREFTYPE hreftype;  // VT_USERDEFINED
  };
  VARTYPE vt;
};
// 8 bytes of union, 2 of vt and 6 of padding.
static_assert(sizeof(TYPEDESC) == 16);

struct PARAMDESCEX;
struct PARAMDESC {
  PARAMDESCEX* pparamdescex;
  USHORT wParamFlags;
};
static_assert(sizeof(PARAMDESC) == 16);

struct IDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
};
static_assert(sizeof(IDLDESC) == 16);

// Describes one parameter or a return value. Both union members keep their flags at offset 8,
// after a pointer-sized field.
struct ELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
};
static_assert(sizeof(ELEMDESC) == 32);

// The counts bound the indexes that GetFuncDesc, GetVarDesc and GetRefTypeOfImplType accept.
// tdescAlias has meaning only when typekind is TKIND_ALIAS.
struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
};
static_assert(sizeof(TYPEATTR) == 96);
// Eight WORD fields follow the 4-byte typekind, so 44 + 4 + 16 puts tdescAlias at 64 with no
// padding.
static_assert(offsetof(TYPEATTR, typekind) == 44);
static_assert(offsetof(TYPEATTR, tdescAlias) == 64);

struct FUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  // Points to an array of cParams elements; the return type is held apart, in elemdescFunc.
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  // Byte offset of the method in the vtable, so slot 7 is 56 with 8-byte pointers.
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};
static_assert(sizeof(FUNCDESC) == 88);
// cScodes ends at 44, and 4 bytes of padding align the pointers inside ELEMDESC.
static_assert(offsetof(FUNCDESC, elemdescFunc) == 48);

struct VARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  // varkind decides which member is valid; for VAR_CONST the value is reached through the pointer.
  union {
    ULONG oInst;
    VARIANT* lpvarValue;  // VAR_CONST
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
};
static_assert(sizeof(VARDESC) == 64);

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};
static_assert(sizeof(TLIBATTR) == 32);

struct ITypeComp;

// Callers bind by vtable slot, so methods must not be reordered or inserted. The three IUnknown
// slots come first, which puts GetTypeAttr in slot 3.
struct ITypeInfo : IUnknown {
  virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
  virtual HRESULT GetVarDesc(UINT index, VARDESC** desc) = 0;
  virtual HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max_names, UINT* count) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
  virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
  virtual HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_err) = 0;
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* help_context,
                                   BSTR* help_file) = 0;
  virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR* dll, BSTR* name,
                              WORD* ordinal) = 0;
  // A reference has meaning only to the type info that produced it, for example through
  // GetRefTypeOfImplType or a TYPEDESC.
  virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
  virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND kind, void** address) = 0;
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT GetMops(MEMBERID memid, BSTR* mops) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
  virtual void ReleaseVarDesc(VARDESC* desc) = 0;
};

struct ITypeLib : IUnknown {
  // Returns the count itself rather than an HRESULT, so it has no way to report an error.
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** attr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;
  // index -1 documents the library itself.
  virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* help_context,
                                   BSTR* help_file) = 0;
  virtual HRESULT IsName(LPOLESTR name, ULONG hash, BOOL* found) = 0;
  virtual HRESULT FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids,
                           USHORT* found) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;
};

extern "C" {
// Reads the type library resource (TYPELIB 1) of a library file without loading it.
SCRIVORA_OLE_API HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib);
}

}  // namespace ole
