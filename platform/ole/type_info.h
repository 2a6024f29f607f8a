// ITypeInfo over one type of a type library model: its attributes, function and
// constant descriptions, names, documentation, implemented interfaces and references.
#pragma once

#include <atomic>
#include <map>
#include <memory>

#include "platform/ole/com_ptr.h"
#include "platform/ole/typelib.h"

namespace ole {

class TypeLibObject;

class TypeInfoObject final : public ITypeInfo {
 public:
  // `href` indexes the library's types followed by its imported types.
  TypeInfoObject(TypeLibObject* lib, std::size_t href);

  HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG AddRef() noexcept override;
  ULONG Release() noexcept override;
  HRESULT GetTypeAttr(TYPEATTR** attr) noexcept override;
  HRESULT GetTypeComp(ITypeComp** comp) noexcept override;
  HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) noexcept override;
  HRESULT GetVarDesc(UINT index, VARDESC** desc) noexcept override;
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max_names, UINT* count) noexcept override;
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) noexcept override;
  HRESULT GetImplTypeFlags(UINT index, INT* flags) noexcept override;
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) noexcept override;
  HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT* arg_err) noexcept override;
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* help_context,
                           BSTR* help_file) noexcept override;
  HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR* dll, BSTR* name,
                      WORD* ordinal) noexcept override;
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) noexcept override;
  HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND kind, void** address) noexcept override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override;
  HRESULT GetMops(MEMBERID memid, BSTR* mops) noexcept override;
  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) noexcept override;
  void ReleaseTypeAttr(TYPEATTR* attr) noexcept override;
  void ReleaseFuncDesc(FUNCDESC* desc) noexcept override;
  void ReleaseVarDesc(VARDESC* desc) noexcept override;

  // MEMBERIDs of enumeration constants, which have no DISPIDs of their own.
  static constexpr MEMBERID ConstIdBase = 0x40000000;

 private:
  ~TypeInfoObject();
  const TypeModel& type() const;
  // Description blocks handed out, kept until the caller releases them.
  struct Block;

  std::atomic<ULONG> refs_{1};
  ComPtr<ITypeLib> lib_;
  TypeLibObject* owner_;
  std::size_t href_;
  std::map<const void*, std::unique_ptr<Block>> blocks_;
};

}  // namespace ole
