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

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeAttr(TYPEATTR** attr) override;
  HRESULT GetTypeComp(ITypeComp** comp) override;
  HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override;
  HRESULT GetVarDesc(UINT index, VARDESC** desc) override;
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max_names, UINT* count) override;
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override;
  HRESULT GetImplTypeFlags(UINT index, INT* flags) override;
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
  HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT* arg_err) override;
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* help_context,
                           BSTR* help_file) override;
  HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR* dll, BSTR* name,
                      WORD* ordinal) override;
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override;
  HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND kind, void** address) override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT GetMops(MEMBERID memid, BSTR* mops) override;
  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
  void ReleaseTypeAttr(TYPEATTR* attr) override;
  void ReleaseFuncDesc(FUNCDESC* desc) override;
  void ReleaseVarDesc(VARDESC* desc) override;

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
