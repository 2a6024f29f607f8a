// The system's automation structures have the sizes and offsets that platform/ole/abi.h
// and typelib_abi.h assert for ours, so that values pass between the system's runtime and
// our code unchanged. (The two sets of declarations cannot meet in one file: their C
// functions take char16_t on our side and wchar_t on the system's.)
#include <cstddef>

#include "platform/windows/win32.h"

#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>

static_assert(sizeof(OLECHAR) == 2 && sizeof(LONG) == 4 && sizeof(ULONG) == 4);
static_assert(sizeof(HRESULT) == 4 && sizeof(DISPID) == 4 && sizeof(VARIANT_BOOL) == 2);
static_assert(sizeof(GUID) == 16 && sizeof(CY) == 8 && sizeof(DECIMAL) == 16);
static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, lVal) == 8);
static_assert(sizeof(DISPPARAMS) == 24 && sizeof(EXCEPINFO) == 64);
static_assert(offsetof(EXCEPINFO, bstrDescription) == 16 && offsetof(EXCEPINFO, scode) == 56);
static_assert(sizeof(CONNECTDATA) == 16);
static_assert(sizeof(TYPEDESC) == 16 && sizeof(PARAMDESC) == 16 && sizeof(IDLDESC) == 16);
static_assert(sizeof(ELEMDESC) == 32);
static_assert(sizeof(TYPEATTR) == 96 && offsetof(TYPEATTR, typekind) == 44 &&
              offsetof(TYPEATTR, tdescAlias) == 64);
static_assert(sizeof(FUNCDESC) == 88 && offsetof(FUNCDESC, elemdescFunc) == 48);
static_assert(sizeof(VARDESC) == 64 && sizeof(TLIBATTR) == 32);
