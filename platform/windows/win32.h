// The system's headers for the Windows implementations in this folder. Include it after
// our own headers: their constants (S_OK, E_FAIL ...) share the names of the system's
// macros, which would rewrite our declarations. The system's C functions whose
// declarations use its own character type (wchar_t) are called through the helpers
// below; our OLECHAR is char16_t, the same 16-bit code unit.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs: ShellExecuteW.
#include <shellapi.h>

#include <string>
#include <string_view>

namespace win32 {

inline const wchar_t* wide(const char16_t* s) noexcept {
  return reinterpret_cast<const wchar_t*>(s);
}
inline wchar_t* wide(char16_t* s) noexcept {
  return reinterpret_cast<wchar_t*>(s);
}
inline std::u16string_view narrow16(const wchar_t* s, std::size_t n) noexcept {
  return {reinterpret_cast<const char16_t*>(s), n};
}

}  // namespace win32
