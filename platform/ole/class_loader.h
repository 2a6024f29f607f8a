// The class loader: creating objects of in-process servers found through the registry.
// CLSID\{clsid}\InprocServer32's default value names the shared object; it is loaded with
// dlopen (RTLD_NOW | RTLD_LOCAL) once per path and asked for the class through its
// DllGetClassObject; CoFreeUnusedLibraries unloads those whose DllCanUnloadNow says S_OK.
// The registry is read afresh on every lookup (Registry::load_merged(): the user's over
// the system's).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"

namespace ole {

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// The two entry points every in-process server exports.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** ppv);
using DllCanUnloadNowFn = HRESULT (*)();

// How many in-process server libraries the loader holds open now.
SCRIVORA_OLE_API std::size_t loaded_server_count() noexcept;

// For our own hosts: CLSIDFromProgID then CoCreateInstance for IDispatch; throws ComError.
SCRIVORA_OLE_API ComPtr<IDispatch> create_dispatch(std::u16string_view progid);

extern "C" {
// Only CLSCTX_INPROC_SERVER is served; REGDB_E_CLASSNOTREG when the class has no
// InprocServer32 entry, CO_E_DLLNOTFOUND when the library does not load, CO_E_ERRORINDLL
// when it lacks DllGetClassObject, otherwise what DllGetClassObject returns
// (CLASS_E_CLASSNOTAVAILABLE for a class the library does not serve).
SCRIVORA_OLE_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid,
                                          void** ppv);
SCRIVORA_OLE_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context,
                                          REFIID iid, void** ppv);
// <ProgID>\CLSID, following <ProgID>\CurVer for a version-independent ProgID;
// CO_E_CLASSSTRING when the ProgID is not registered.
SCRIVORA_OLE_API HRESULT CLSIDFromProgID(LPCOLESTR progid, CLSID* clsid);
// CLSID\{clsid}\ProgID; the string is allocated with CoTaskMemAlloc (free it with
// CoTaskMemFree). REGDB_E_CLASSNOTREG when the class has no ProgID.
SCRIVORA_OLE_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progid);
SCRIVORA_OLE_API void CoFreeUnusedLibraries();
// Accepted for clients written for the platform; this runtime needs no per-thread set-up.
SCRIVORA_OLE_API HRESULT CoInitialize(void* reserved);
SCRIVORA_OLE_API HRESULT CoInitializeEx(void* reserved, DWORD model);
SCRIVORA_OLE_API void CoUninitialize();
SCRIVORA_OLE_API void* CoTaskMemAlloc(std::size_t size);
SCRIVORA_OLE_API void* CoTaskMemRealloc(void* p, std::size_t size);
SCRIVORA_OLE_API void CoTaskMemFree(void* p);
}

}  // namespace ole
