// Bstr: an owned automation string (BSTR), allocated and freed only through the
// runtime's SysAllocString* / SysFreeString.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/ole/abi.h"

namespace ole {

class SCRIVORA_OLE_API Bstr {
 public:
  Bstr() noexcept = default;
  Bstr(std::u16string_view s);  // NOLINT: implicit from text is the common case
  Bstr(const char16_t* s) : Bstr(std::u16string_view(s ? s : u"")) {}
  Bstr(const Bstr& o);
  Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  ~Bstr() { SysFreeString(s_); }
  Bstr& operator=(Bstr o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  static Bstr attach(BSTR s) noexcept {
    Bstr b;
    b.s_ = s;
    return b;
  }
  BSTR detach() noexcept { return std::exchange(s_, nullptr); }
  // A fresh BSTR copy for an out-parameter; the receiver frees it.
  BSTR copy() const;
  BSTR get() const noexcept { return s_; }
  BSTR* put() noexcept {
    SysFreeString(std::exchange(s_, nullptr));
    return &s_;
  }
  std::size_t size() const noexcept { return s_ ? SysStringLen(s_) : 0; }
  bool empty() const noexcept { return size() == 0; }
  std::u16string_view view() const noexcept { return {s_ ? s_ : u"", size()}; }
  std::u16string str() const { return std::u16string(view()); }
  friend bool operator==(const Bstr& a, const Bstr& b) { return a.view() == b.view(); }

 private:
  BSTR s_ = nullptr;  // null is the empty string, as automation treats it
};

// The text of a BSTR that may be null (null is the empty string).
inline std::u16string_view bstr_view(BSTR s) noexcept {
  return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view();
}

// UTF-8 <-> UTF-16 for our own code (file names, messages). Invalid input becomes U+FFFD.
SCRIVORA_OLE_API std::string to_utf8(std::u16string_view s);
SCRIVORA_OLE_API std::u16string from_utf8(std::string_view s);

// The file-system name (UTF-8) of a file name that host code passes, for every place where
// such a name becomes a path. A name the system could not take as it is spelled is refused
// with CTL_E_BADFILENAME ("Bad file name: ...") before any file is touched: one holding a
// NUL character (the system's calls end the name there, so it would reach another file) or
// an unpaired surrogate (it has no UTF-8 form; U+FFFD in its place would name another file).
SCRIVORA_OLE_API std::string file_system_name(std::u16string_view name);

}  // namespace ole
