// The font object's connection point for IPropertyNotifySink: keeps the advised sinks
// and tells each of them which property changed. Its reference count is the font's.
#pragma once

#include <vector>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"

namespace font {

class FontNotifyPoint final : public ole::IConnectionPoint {
 public:
  explicit FontNotifyPoint(ole::IConnectionPointContainer* owner) : owner_(owner) {}

  ole::HRESULT QueryInterface(ole::REFIID riid, void** ppv) noexcept override;
  ole::ULONG AddRef() noexcept override { return owner_->AddRef(); }
  ole::ULONG Release() noexcept override { return owner_->Release(); }

  ole::HRESULT GetConnectionInterface(ole::IID* iid) noexcept override;
  ole::HRESULT GetConnectionPointContainer(ole::IConnectionPointContainer** out) noexcept override;
  ole::HRESULT Advise(ole::IUnknown* sink, ole::DWORD* cookie) noexcept override;
  ole::HRESULT Unadvise(ole::DWORD cookie) noexcept override;
  ole::HRESULT EnumConnections(ole::IEnumConnections** out) noexcept override;

  // Calls OnChanged(dispid) on every sink advised when the call starts; a sink may
  // unadvise itself or others from inside its handler.
  void notify_changed(ole::DISPID dispid);

 private:
  struct Connection {
    ole::DWORD cookie;
    ole::ComPtr<ole::IPropertyNotifySink> sink;
  };
  ole::IConnectionPointContainer* owner_;
  std::vector<Connection> connections_;
  ole::DWORD next_cookie_ = 1;
};

}  // namespace font
