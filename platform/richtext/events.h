// The events of the rich text box. Every argument is a reference to the box's own
// variable; the box acts on what the sink leaves there (a KeyAscii of 0 inserts
// nothing, a changed KeyCode is the key handled, Effect decides a drop). Data is the
// box's own data object; a sink that puts another object there does not change what
// the box inserts.
#pragma once

#include "platform/ole/abi.h"

namespace richtext {

using ole::LONG;
using ole::SHORT;
using ole::VARIANT_BOOL;

class Events {
 public:
  virtual void Change() = 0;
  virtual void SelChange() = 0;
  virtual void Click() = 0;
  virtual void DblClick() = 0;
  virtual void KeyDown(SHORT& KeyCode, SHORT& Shift) = 0;
  virtual void KeyPress(SHORT& KeyAscii) = 0;
  virtual void KeyUp(SHORT& KeyCode, SHORT& Shift) = 0;
  virtual void MouseDown(SHORT& Button, SHORT& Shift, float& X, float& Y) = 0;
  virtual void MouseMove(SHORT& Button, SHORT& Shift, float& X, float& Y) = 0;
  virtual void MouseUp(SHORT& Button, SHORT& Shift, float& X, float& Y) = 0;
  virtual void OLECompleteDrag(LONG& Effect) = 0;
  virtual void OLEDragDrop(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift,
                           float& X, float& Y) = 0;
  virtual void OLEDragOver(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift,
                           float& X, float& Y, SHORT& State) = 0;
  virtual void OLEGiveFeedback(LONG& Effect, VARIANT_BOOL& DefaultCursors) = 0;
  virtual void OLESetData(ole::IDispatch*& Data, SHORT& DataFormat) = 0;
  virtual void OLEStartDrag(ole::IDispatch*& Data, LONG& AllowedEffects) = 0;

 protected:
  ~Events() = default;
};

// Drop effects and drag-over states.
inline constexpr LONG DropEffectNone = 0;
inline constexpr LONG DropEffectCopy = 1;
inline constexpr LONG DropEffectMove = 2;
inline constexpr SHORT DragEnter = 0;
inline constexpr SHORT DragLeave = 1;
inline constexpr SHORT DragOver = 2;

}  // namespace richtext
