// Connection: ties an event sink to a source's connection point for the sink's event
// interface, and unadvises when it goes away or is disconnected.
#pragma once

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"

namespace container {

class Connection {
 public:
  Connection() = default;
  // Advises `sink` on the point of `source` for `events`; throws ole::ComError on failure.
  Connection(ole::IUnknown* source, const ole::IID& events, ole::IUnknown* sink);
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection() { disconnect(); }

  void disconnect() noexcept;
  bool connected() const { return cookie_ != 0; }

 private:
  ole::ComPtr<ole::IConnectionPoint> point_;
  ole::DWORD cookie_ = 0;
};

}  // namespace container
