// PropertyBag: the container's property bag, an IPropertyBag over an in-memory list of
// Variants filed under text keys, in the order first written. Objects (a font) are kept
// by reference. Reading an absent key answers E_INVALIDARG, as a standard bag does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/container/com_object.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/variant.h"

namespace container {

class PropertyBag final : public ComObject<PropertyBag, ole::IPropertyBag> {
 public:
  struct Entry {
    std::u16string key;
    ole::Variant value;
  };

  static ole::ComPtr<PropertyBag> create();

  // ---- IUnknown, IPropertyBag ----
  ole::HRESULT QueryInterface(ole::REFIID iid, void** out) override;
  // With `var` of type VT_EMPTY on entry, gives the value as stored; with another type,
  // the value converted to it (the conversion's error when it cannot be).
  ole::HRESULT Read(ole::LPCOLESTR name, ole::VARIANT* var, ole::IErrorLog* error_log) override;
  ole::HRESULT Write(ole::LPCOLESTR name, ole::VARIANT* var) override;

  // ---- For the container and tests ----
  const std::vector<Entry>& entries() const { return entries_; }
  const ole::Variant* find(std::u16string_view key) const;
  void set(std::u16string_view key, ole::Variant value);
  void erase(std::u16string_view key);
  void clear() { entries_.clear(); }
  // Makes every later Write fail with `code` (S_OK accepts again): a bag that refuses.
  void refuse_writes(ole::HRESULT code) { refuse_writes_ = code; }

 private:
  friend class ComObject<PropertyBag, ole::IPropertyBag>;
  PropertyBag() = default;
  ~PropertyBag() = default;

  std::vector<Entry> entries_;
  ole::HRESULT refuse_writes_ = ole::S_OK;
};

}  // namespace container
