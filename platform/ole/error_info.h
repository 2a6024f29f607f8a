// The standard texts of the automation error numbers a control raises, for EXCEPINFO
// descriptions when the member that failed gave none.
#pragma once

#include <string_view>

#include "platform/ole/abi.h"

namespace ole {

// The text for an HRESULT (control errors by their number); empty when there is none.
SCRIVORA_OLE_API std::u16string_view standard_error_text(HRESULT code) noexcept;

}  // namespace ole

namespace ole {

// Error objects: the description of the last failure on this thread, for callers of a
// vtable (dual) interface, which get only an HRESULT back.
struct IErrorInfo : IUnknown {
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* help_file) = 0;
  virtual HRESULT GetHelpContext(DWORD* help_context) = 0;
};

struct ICreateErrorInfo : IUnknown {
  virtual HRESULT SetGUID(REFIID guid) = 0;
  virtual HRESULT SetSource(LPOLESTR source) = 0;
  virtual HRESULT SetDescription(LPOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR help_file) = 0;
  virtual HRESULT SetHelpContext(DWORD help_context) = 0;
};

// An object says through this whether its interfaces leave error objects behind.
struct ISupportErrorInfo : IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

inline constexpr IID IID_IErrorInfo{
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo{
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ISupportErrorInfo{
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

extern "C" {
// The thread's error object: SetErrorInfo replaces it (null clears it); GetErrorInfo hands
// it over and clears it, S_FALSE when there is none.
SCRIVORA_OLE_API HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
SCRIVORA_OLE_API HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);
SCRIVORA_OLE_API HRESULT CreateErrorInfo(ICreateErrorInfo** info);
}

// Leaves an error object for the interface `iid` on this thread; the description falls back
// to the standard text of `code`.
SCRIVORA_OLE_API void set_error_info(REFIID iid, HRESULT code, std::u16string_view description,
                                     std::u16string_view source) noexcept;

}  // namespace ole
