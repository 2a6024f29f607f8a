// What a host's view needs of a Scrivora control object it created through the class
// loader: the rich text box engine the control drives and the hosting surface it was
// placed with. A private interface of this system, reached by QueryInterface; the
// pointers belong to the control object and stay valid while the host holds a reference
// to it. Host and control must share the engine's library (libscrivora-richtext.so).
#pragma once

#include "platform/ole/abi.h"

namespace richtext {
class RichTextBox;
}

namespace container {

class ChildExtender;

struct IScrivoraViewAccess : ole::IUnknown {
  // E_POINTER for a null argument; E_FAIL when the control has no such part (a control
  // built on another box); the out pointer is null then.
  virtual ole::HRESULT GetEngine(richtext::RichTextBox** engine) = 0;
  virtual ole::HRESULT GetExtender(ChildExtender** extender) = 0;
};

inline constexpr ole::IID IID_IScrivoraViewAccess{
    0x6B1F3A54, 0x8D0C, 0x4E61, {0x9A, 0x27, 0x3C, 0x51, 0xE8, 0x0B, 0x74, 0x11}};

}  // namespace container
