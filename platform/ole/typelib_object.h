// ITypeLib over a type library model. The model is shared by the library object and
// every ITypeInfo it hands out, so a type info stays valid after the library is released.
#pragma once

#include <atomic>
#include <memory>

#include "platform/ole/com_ptr.h"
#include "platform/ole/typelib.h"

namespace ole {

class SCRIVORA_OLE_API TypeLibObject final : public ITypeLib {
 public:
  static ComPtr<ITypeLib> create(LibraryModel model);

  HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG AddRef() noexcept override;
  ULONG Release() noexcept override;
  UINT GetTypeInfoCount() noexcept override;
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) noexcept override;
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) noexcept override;
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) noexcept override;
  HRESULT GetLibAttr(TLIBATTR** attr) noexcept override;
  HRESULT GetTypeComp(ITypeComp** comp) noexcept override;
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* help_context,
                           BSTR* help_file) noexcept override;
  HRESULT IsName(LPOLESTR name, ULONG hash, BOOL* found) noexcept override;
  HRESULT FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids,
                   USHORT* found) noexcept override;
  void ReleaseTLibAttr(TLIBATTR* attr) noexcept override;

  const LibraryModel& model() const { return *model_; }
  // The type info of a type by its position in types followed by imported (its HREFTYPE).
  HRESULT type_info_at(std::size_t href, ITypeInfo** info);

 private:
  explicit TypeLibObject(LibraryModel model);
  ~TypeLibObject() = default;

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<const LibraryModel> model_;
};

}  // namespace ole
