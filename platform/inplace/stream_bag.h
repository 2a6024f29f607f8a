// The property bag kept in memory and its form in a stream, for containers that persist
// a control through IPersistStreamInit: the control writes the same keys into this bag
// as into any container's, and the bag goes to the stream as tagged values (Integer,
// Long, Single, Double, Currency, Boolean, String, and fonts as nested bags of their own
// properties). Reading is bounded: a damaged or truncated stream fails with an error and
// never allocates more than the stream holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32ui/windows_api.h"

namespace inplace {

class MemoryBag final : public IPropertyBag {
 public:
  MemoryBag() = default;
  ~MemoryBag();
  MemoryBag(const MemoryBag&) = delete;
  MemoryBag& operator=(const MemoryBag&) = delete;

  // IUnknown: the bag lives on its user's stack or in a unique_ptr; references are not
  // counted.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // A value as stored when `var` is VT_EMPTY, else converted to its type; an absent key
  // is E_INVALIDARG, as a standard bag answers.
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* var, IErrorLog* log) override;
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* var) override;

  HRESULT save(IStream* stream) const;
  HRESULT load(IStream* stream);
  // Bytes that save would write.
  ULONGLONG size() const;

 private:
  struct Entry {
    std::wstring name;
    VARIANT value{};                  // VT_EMPTY for a nested bag
    std::unique_ptr<MemoryBag> font;  // a font's own properties
  };
  Entry* find(LPCOLESTR name);
  template <class Writer>
  void write_entries(Writer& w) const;
  HRESULT load(IStream* stream, int depth);
  std::vector<Entry> entries_;
};

}  // namespace inplace
