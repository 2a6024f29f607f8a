// An event sink for the box's tests: records each event by name and lets a test
// change the by-reference arguments from a handler.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/richtext/events.h"

namespace richtext_test {

using ole::LONG;
using ole::SHORT;

class RecordingEvents final : public richtext::Events {
 public:
  std::vector<std::string> log;
  std::function<void(SHORT&)> on_key_press;
  std::function<void(SHORT&, SHORT&)> on_key_down;
  std::function<void(LONG&)> on_drop;
  std::function<void(LONG&)> on_start_drag;
  std::function<void()> on_change;

  int count(const std::string& name) const;
  void clear() { log.clear(); }

  void Change() override;
  void SelChange() override;
  void Click() override;
  void DblClick() override;
  void KeyDown(SHORT& KeyCode, SHORT& Shift) override;
  void KeyPress(SHORT& KeyAscii) override;
  void KeyUp(SHORT& KeyCode, SHORT& Shift) override;
  void MouseDown(SHORT& Button, SHORT& Shift, float& X, float& Y) override;
  void MouseMove(SHORT& Button, SHORT& Shift, float& X, float& Y) override;
  void MouseUp(SHORT& Button, SHORT& Shift, float& X, float& Y) override;
  void OLECompleteDrag(LONG& Effect) override;
  void OLEDragDrop(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift, float& X,
                   float& Y) override;
  void OLEDragOver(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift, float& X,
                   float& Y, SHORT& State) override;
  void OLEGiveFeedback(LONG& Effect, ole::VARIANT_BOOL& DefaultCursors) override;
  void OLESetData(ole::IDispatch*& Data, SHORT& DataFormat) override;
  void OLEStartDrag(ole::IDispatch*& Data, LONG& AllowedEffects) override;
};

}  // namespace richtext_test
