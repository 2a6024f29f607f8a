// The container's in-memory property bag.
#include "platform/container/property_bag.h"

#include <algorithm>

#include "platform/ole/com_error.h"

namespace container {

// Keeps values in a vector, searched from the front by exact key, and offers them through
// IPropertyBag. Read and Write wrap their work in guarded, so failures reach COM callers as result
// codes, and share find and set with the container's direct calls.
ole::ComPtr<PropertyBag> PropertyBag::create() {
  return ole::ComPtr<PropertyBag>(new PropertyBag);
}

ole::HRESULT PropertyBag::QueryInterface(ole::REFIID iid, void** out) {
  return query(iid, out, {ole::IID_IPropertyBag});
}

ole::HRESULT PropertyBag::Read(ole::LPCOLESTR name, ole::VARIANT* var, ole::IErrorLog*) {
  if (!name || !var) return ole::E_POINTER;
  return ole::guarded([&] {
    const ole::Variant* stored = find(name);
    if (!stored) throw ole::ComError(ole::E_INVALIDARG);
    const ole::VARTYPE wanted = var->vt;
    ole::Variant result = wanted == ole::VT_EMPTY ? *stored : stored->changed_to(wanted);
    // On entry only var->vt means anything (the type wanted), so nothing is freed.
    *var = result.detach();
  });
}

ole::HRESULT PropertyBag::Write(ole::LPCOLESTR name, ole::VARIANT* var) {
  if (!name || !var) return ole::E_POINTER;
  // Refused before anything is copied, so an earlier value under this name stays.
  if (refuse_writes_ != ole::S_OK) return refuse_writes_;
  return ole::guarded([&] {
    ole::Variant copy;
    // Follows a VT_BYREF variant to its value, so the bag does not keep a pointer into the
    // caller's memory.
    ole::check(VariantCopyInd(copy.get(), var));
    set(name, std::move(copy));
  });
}

const ole::Variant* PropertyBag::find(std::u16string_view key) const {
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  // The pointer is into the vector, so a later set, erase or clear can invalidate it.
  return it == entries_.end() ? nullptr : &it->value;
}

void PropertyBag::set(std::u16string_view key, ole::Variant value) {
  // Replacing in place keeps the key's original position, and so the order in a saved file.
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it != entries_.end())
    it->value = std::move(value);
  else
    entries_.push_back({std::u16string(key), std::move(value)});
}

void PropertyBag::erase(std::u16string_view key) {
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
}

}  // namespace container
