// ITypeLib over a type library model.
#include "platform/ole/typelib_object.h"

#include "platform/ole/com_error.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/type_info.h"

namespace ole {

namespace {

// Answers type library queries from a model that stays constant after construction. Lookups by
// index or GUID end in type_info_at, which creates a new TypeInfoObject per call, and names and
// help texts go out as newly allocated strings. Own types and imported types share one index
// range, but the public index methods accept just the first part of it.
BSTR alloc(std::u16string_view s) {
  return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

}  // namespace

TypeLibObject::TypeLibObject(LibraryModel model)
    : model_(std::make_shared<const LibraryModel>(std::move(model))) {}

ComPtr<ITypeLib> TypeLibObject::create(LibraryModel model) {
  return ComPtr<ITypeLib>::attach(new TypeLibObject(std::move(model)));
}

HRESULT TypeLibObject::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeLib) {
    *ppv = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG TypeLibObject::AddRef() noexcept {
  return ++refs_;
}

ULONG TypeLibObject::Release() noexcept {
  // The count is kept in a local because the object's members are gone after the delete.
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

UINT TypeLibObject::GetTypeInfoCount() noexcept {
  return static_cast<UINT>(model_->types.size());
}

HRESULT TypeLibObject::type_info_at(std::size_t href, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // With 3 own and 2 imported types, 0 to 2 are own, 3 and 4 are imported, and 5 is refused.
  if (href >= model_->types.size() + model_->imported.size()) return TYPE_E_ELEMENTNOTFOUND;
  // The allocation may throw; *info was cleared beforehand, so it stays null in that case.
  return guarded([&] { *info = new TypeInfoObject(this, href); });
}

HRESULT TypeLibObject::GetTypeInfo(UINT index, ITypeInfo** info) noexcept {
  // Keeps imported types out of reach of a plain index. A null info falls through to type_info_at,
  // which returns E_POINTER.
  if (info && index >= model_->types.size()) {
    *info = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  return type_info_at(index, info);
}

HRESULT TypeLibObject::GetTypeInfoType(UINT index, TYPEKIND* kind) noexcept {
  if (!kind) return E_POINTER;
  if (index >= model_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
  *kind = model_->types[index].kind;
  return S_OK;
}

HRESULT TypeLibObject::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) noexcept {
  if (!info) return E_POINTER;
  // The first type with this GUID wins, and imported types are not searched.
  for (std::size_t i = 0; i < model_->types.size(); ++i)
    if (model_->types[i].guid == guid) return type_info_at(i, info);
  *info = nullptr;
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeLibObject::GetLibAttr(TLIBATTR** attr) noexcept {
  if (!attr) return E_POINTER;
  return guarded([&] {
    // Allocated with new to match the delete in ReleaseTLibAttr.
    auto* a = new TLIBATTR{};
    a->guid = model_->guid;
    a->lcid = model_->lcid;
    a->syskind = SYS_WIN64;
    a->wMajorVerNum = model_->major;
    a->wMinorVerNum = model_->minor;
    a->wLibFlags = model_->flags;
    *attr = a;
  });
}

HRESULT TypeLibObject::GetTypeComp(ITypeComp** comp) noexcept {
  if (comp) *comp = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeLibObject::GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* help_context,
                                        BSTR* help_file) noexcept {
  if (help_context) *help_context = 0;
  if (help_file) *help_file = nullptr;
  // The cast keeps the comparison signed. Against an unsigned size, -1 would turn into a huge
  // value and the library's own entry would be refused.
  if (index < -1 || index >= static_cast<INT>(model_->types.size())) return TYPE_E_ELEMENTNOTFOUND;
  const std::u16string& n = index == -1 ? model_->name : model_->types[index].name;
  const std::u16string& h = index == -1 ? model_->help : model_->types[index].help;
  // Each output is optional, and the caller owns the strings it receives.
  if (name) *name = alloc(n);
  if (doc) *doc = alloc(h);
  return S_OK;
}

// The name buffer is both input and output, so it must be writable. The hash is ignored.
HRESULT TypeLibObject::IsName(LPOLESTR name, ULONG, BOOL* found) noexcept {
  if (!name || !found) return E_POINTER;
  std::size_t n = 0;
  while (name[n]) ++n;
  const std::u16string_view wanted(name, n);
  *found = 0;
  // A match is copied back in the library's own spelling, as callers expect.
  auto match = [&](const std::u16string& candidate) {
    // The first match ends the search; wanted views the buffer overwritten below, so later
    // comparisons would see changed text.
    if (*found || !names_equal(candidate, wanted)) return;
    // No terminator is written, so this relies on names_equal accepting only names of equal
    // length.
    candidate.copy(name, candidate.size());
    *found = 1;
  };
  // A type's name is tried before its functions, their parameters and its constants, which decides
  // whose spelling is copied back.
  for (const TypeModel& t : model_->types) {
    match(t.name);
    for (const FuncModel& f : t.funcs) {
      match(f.name);
      for (const ParamModel& p : f.params) match(p.name);
    }
    for (const ConstModel& c : t.consts) match(c.name);
  }
  return S_OK;
}

HRESULT TypeLibObject::FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT* found) noexcept {
  // Zeroed so that a caller looking only at the count sees no matches.
  if (found) *found = 0;
  return E_NOTIMPL;
}

void TypeLibObject::ReleaseTLibAttr(TLIBATTR* attr) noexcept {
  delete attr;
}

}  // namespace ole
