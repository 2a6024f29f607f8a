// ComError: the one exception type of our C++ code. It carries an HRESULT, the
// automation error number and a description; ABI entry points catch it and turn it
// into an HRESULT (and EXCEPINFO at the Invoke boundary). It never crosses an ABI call.
#pragma once

#include <exception>
#include <string>

#include "platform/ole/abi.h"

namespace ole {

class ComError : public std::exception {
 public:
  explicit ComError(HRESULT code, std::u16string description = {}, std::u16string source = {})
      : code_(code), description_(std::move(description)), source_(std::move(source)) {}

  HRESULT code() const noexcept { return code_; }
  // The error number a host's error object shows: the low word of a control error
  // (facility 10), otherwise the HRESULT itself.
  std::int32_t number() const noexcept {
    if (((static_cast<std::uint32_t>(code_) >> 16) & 0x1FFF) == FACILITY_CONTROL)
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(code_) & 0xFFFF);
    return code_;
  }
  const std::u16string& description() const noexcept { return description_; }
  const std::u16string& source() const noexcept { return source_; }
  const char* what() const noexcept override { return "automation error"; }

 private:
  HRESULT code_;
  std::u16string description_;
  std::u16string source_;
};

// Throws ComError when a call through an interface failed.
inline void check(HRESULT h) {
  if (FAILED(h)) throw ComError(h);
}

// Runs body; turns ComError into its HRESULT and anything else into E_FAIL or
// E_OUTOFMEMORY. For noexcept ABI entry points that have no EXCEPINFO to fill.
template <class F>
HRESULT guarded(F&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (const ComError& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace ole
