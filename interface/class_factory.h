// The class factory of Scrivora and the server's lock count. The factory is one static
// object; its references and LockServer both keep the library loaded.
#pragma once

#include <atomic>

#include "platform/ole/abi.h"

namespace kelvane {

class ClassFactory final : public ole::IClassFactory {
 public:
  static ClassFactory& instance();
  // References to the factory plus LockServer locks.
  static long locks() noexcept;

  ole::HRESULT QueryInterface(ole::REFIID riid, void** ppv) noexcept override;
  ole::ULONG AddRef() noexcept override;
  ole::ULONG Release() noexcept override;
  ole::HRESULT CreateInstance(ole::IUnknown* outer, ole::REFIID riid, void** ppv) noexcept override;
  ole::HRESULT LockServer(ole::BOOL lock) noexcept override;

 private:
  ClassFactory() = default;
};

}  // namespace kelvane
