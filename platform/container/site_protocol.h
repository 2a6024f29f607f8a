// The site protocol between a container and a Scrivora control object, COM style, so a
// container written in another language can take part. The container implements
// IScrivoraSite; the control object implements IScrivoraControl (reached by
// QueryInterface). The property bag goes through IPersistPropertyBag, events through the
// control's connection points.
#pragma once

#include "platform/ole/abi.h"

namespace container {

struct IScrivoraSite : ole::IUnknown {
  // The control's current extent, twips.
  virtual ole::HRESULT GetExtent(float* width, float* height) = 0;
  // The property-change notification: the property's name exactly as declared.
  virtual ole::HRESULT OnPropertyChanged(ole::BSTR name) = 0;
};

struct IScrivoraControl : ole::IUnknown {
  virtual ole::HRESULT SetSite(IScrivoraSite* site) = 0;
  // The container events besides ReadProperties/WriteProperties (IPersistPropertyBag).
  virtual ole::HRESULT OnInitialize() = 0;
  virtual ole::HRESULT OnResize() = 0;
};

inline constexpr ole::IID IID_IScrivoraSite{
    0x6B1F3A52, 0x8D0C, 0x4E61, {0x9A, 0x27, 0x3C, 0x51, 0xE8, 0x0B, 0x74, 0x11}};
inline constexpr ole::IID IID_IScrivoraControl{
    0x6B1F3A53, 0x8D0C, 0x4E61, {0x9A, 0x27, 0x3C, 0x51, 0xE8, 0x0B, 0x74, 0x11}};

}  // namespace container
