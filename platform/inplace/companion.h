// The seam between the control object and a platform's containers. A container of the
// platform places, activates, draws, sizes and persists a control through interfaces
// that the control object does not implement itself (in-place activation, drawing when
// inactive, stream persistence, class information with the event interface). A platform
// that has such containers supplies a companion: the object creates it with itself,
// keeps it for its whole life and asks it for every interface it does not know. Where
// the platform has none (the container layer of this system's own runtime), there is no
// companion and nothing changes.
#pragma once

#include <memory>

#include "platform/ole/abi.h"

namespace inplace {

// How a container should treat the control, as GetMiscStatus answers and the class's
// MiscStatus key says: redraw on resize, no links inside, active while visible (inside
// out), the client site before anything else.
inline constexpr ole::DWORD OlemiscRecomposeOnResize = 0x1;
inline constexpr ole::DWORD OlemiscCantLinkInside = 0x10;
inline constexpr ole::DWORD OlemiscInsideOut = 0x80;
inline constexpr ole::DWORD OlemiscActivateWhenVisible = 0x100;
inline constexpr ole::DWORD OlemiscSetClientSiteFirst = 0x20000;
inline constexpr ole::DWORD MiscStatus = OlemiscRecomposeOnResize | OlemiscCantLinkInside |
                                         OlemiscInsideOut | OlemiscActivateWhenVisible |
                                         OlemiscSetClientSiteFirst;

class Companion {
 public:
  virtual ~Companion() = default;
  // An interface of the companion, with a reference counted on the owner's identity;
  // E_NOINTERFACE (and *ppv null) for one it does not offer.
  virtual ole::HRESULT query(const ole::IID& riid, void** ppv) = 0;
};

// The companion for the control object whose IUnknown is `identity` and whose box shows in
// `box_window` (the ui layer's record of that window gives the box's engine and hosting
// surface), or null where the platform has none. `identity` must offer IScrivoraControl,
// IPersistPropertyBag, IProvideClassInfo and IConnectionPointContainer; the companion
// keeps no reference to it (it lives inside the object).
std::unique_ptr<Companion> make_companion(ole::IUnknown* identity, ole::HWND box_window);

}  // namespace inplace
