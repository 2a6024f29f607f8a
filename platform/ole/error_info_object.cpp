// The error object and the thread's current one.
#include <atomic>
#include <string>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/error_info.h"

namespace ole {

namespace {

// Keeps one error object per thread and hands it over once. A caller gets a blank object from
// CreateErrorInfo, fills it through ICreateErrorInfo, and passes its IErrorInfo side to
// SetErrorInfo, which replaces whatever the calling thread held. GetErrorInfo moves that pointer
// out and leaves the slot empty. Strings are held as UTF-16, and each string getter makes a new
// BSTR from them.
BSTR copy_of(const std::u16string& s) {
  return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

// Null gives an empty string, so a setter called with null clears its field.
std::u16string text_of(LPOLESTR s) {
  std::u16string out;
  for (; s && *s; ++s) out += *s;
  return out;
}

class ErrorInfoObject final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases derive from IUnknown; it is answered through IErrorInfo every time because COM
    // compares IUnknown pointers to tell objects apart.
    if (riid == IID_IUnknown || riid == IID_IErrorInfo)
      *ppv = static_cast<IErrorInfo*>(this);
    else if (riid == IID_ICreateErrorInfo)
      *ppv = static_cast<ICreateErrorInfo*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in n because refs_ no longer exists after the delete.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT GetGUID(GUID* guid) override { return guid ? (*guid = guid_, S_OK) : E_POINTER; }
  HRESULT GetSource(BSTR* s) override { return s ? (*s = copy_of(source_), S_OK) : E_POINTER; }
  HRESULT GetDescription(BSTR* s) override {
    return s ? (*s = copy_of(description_), S_OK) : E_POINTER;
  }
  HRESULT GetHelpFile(BSTR* s) override { return s ? (*s = copy_of(help_file_), S_OK) : E_POINTER; }
  HRESULT GetHelpContext(DWORD* c) override { return c ? (*c = help_context_, S_OK) : E_POINTER; }

  HRESULT SetGUID(REFIID guid) override { return guid_ = guid, S_OK; }
  HRESULT SetSource(LPOLESTR s) override {
    return guarded([&] { source_ = text_of(s); });
  }
  HRESULT SetDescription(LPOLESTR s) override {
    return guarded([&] { description_ = text_of(s); });
  }
  HRESULT SetHelpFile(LPOLESTR s) override {
    return guarded([&] { help_file_ = text_of(s); });
  }
  HRESULT SetHelpContext(DWORD c) override { return help_context_ = c, S_OK; }

 private:
  ~ErrorInfoObject() = default;
  // Starts at one: that reference belongs to the caller of CreateErrorInfo, which therefore makes
  // no AddRef.
  std::atomic<ULONG> refs_{1};
  GUID guid_{};
  std::u16string source_, description_, help_file_;
  DWORD help_context_ = 0;
};

thread_local ComPtr<IErrorInfo> current;

}  // namespace

extern "C" HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
  current = ComPtr<IErrorInfo>(info);
  return S_OK;
}

extern "C" HRESULT GetErrorInfo(DWORD, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = current.detach();
  // A second call in a row gets S_FALSE, since detach emptied the slot.
  return *info ? S_OK : S_FALSE;
}

extern "C" HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  return guarded([&] { *info = new ErrorInfoObject(); });
}

}  // namespace ole
