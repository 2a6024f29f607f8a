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

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  UINT GetTypeInfoCount() override;
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override;
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override;
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override;
  HRESULT GetLibAttr(TLIBATTR** attr) override;
  HRESULT GetTypeComp(ITypeComp** comp) override;
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* help_context,
                           BSTR* help_file) override;
  HRESULT IsName(LPOLESTR name, ULONG hash, BOOL* found) override;
  HRESULT FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids,
                   USHORT* found) override;
  void ReleaseTLibAttr(TLIBATTR* attr) override;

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
