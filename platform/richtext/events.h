// The events of the rich text box, one member per row of SCRIVORA_BOX_EVENTS. Every argument is a
// reference to the box's own variable; the box acts on what the sink leaves there (a KeyAscii of 0
// inserts nothing, a changed KeyCode is the key handled, Effect decides a drop). Data is the box's
// own data object; a sink that puts another object there does not change what the box inserts.
#pragma once

#include "platform/ole/abi.h"
#include "platform/richtext/box_members.h"

namespace richtext {

using ole::LONG;
using ole::SHORT;
using ole::VARIANT_BOOL;

#define SCRIVORA_EVENT_PURE(Name, dispid, ...) \
  virtual void Name(SCRIVORA_BOX_PARAMS(__VA_ARGS__)) = 0;

class Events {
 public:
  SCRIVORA_BOX_EVENTS(SCRIVORA_EVENT_PURE)

 protected:
  ~Events() = default;
};
#undef SCRIVORA_EVENT_PURE

// Drop effects and drag-over states.
inline constexpr LONG DropEffectNone = 0;
inline constexpr LONG DropEffectCopy = 1;
inline constexpr LONG DropEffectMove = 2;
inline constexpr SHORT DragEnter = 0;
inline constexpr SHORT DragLeave = 1;
inline constexpr SHORT DragOver = 2;

}  // namespace richtext
