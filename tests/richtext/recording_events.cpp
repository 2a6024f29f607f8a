// The recording event sink.
#include "tests/richtext/recording_events.h"

#include <algorithm>

namespace richtext_test {

int RecordingEvents::count(const std::string& name) const {
  return static_cast<int>(std::count(log.begin(), log.end(), name));
}

void RecordingEvents::Change() {
  log.push_back("Change");
  if (on_change) on_change();
}
void RecordingEvents::SelChange() {
  log.push_back("SelChange");
}
void RecordingEvents::Click() {
  log.push_back("Click");
}
void RecordingEvents::DblClick() {
  log.push_back("DblClick");
}
void RecordingEvents::KeyDown(SHORT& KeyCode, SHORT& Shift) {
  log.push_back("KeyDown");
  if (on_key_down) on_key_down(KeyCode, Shift);
}
void RecordingEvents::KeyPress(SHORT& KeyAscii) {
  log.push_back("KeyPress");
  if (on_key_press) on_key_press(KeyAscii);
}
void RecordingEvents::KeyUp(SHORT&, SHORT&) {
  log.push_back("KeyUp");
}
void RecordingEvents::MouseDown(SHORT&, SHORT&, float&, float&) {
  log.push_back("MouseDown");
}
void RecordingEvents::MouseMove(SHORT&, SHORT&, float&, float&) {
  log.push_back("MouseMove");
}
void RecordingEvents::MouseUp(SHORT&, SHORT&, float&, float&) {
  log.push_back("MouseUp");
}
void RecordingEvents::OLECompleteDrag(LONG&) {
  log.push_back("OLECompleteDrag");
}
void RecordingEvents::OLEDragDrop(ole::IDispatch*&, LONG& Effect, SHORT&, SHORT&, float&, float&) {
  log.push_back("OLEDragDrop");
  if (on_drop) on_drop(Effect);
}
void RecordingEvents::OLEDragOver(ole::IDispatch*&, LONG&, SHORT&, SHORT&, float&, float&, SHORT&) {
  log.push_back("OLEDragOver");
}
void RecordingEvents::OLEGiveFeedback(LONG&, ole::VARIANT_BOOL&) {
  log.push_back("OLEGiveFeedback");
}
void RecordingEvents::OLESetData(ole::IDispatch*&, SHORT&) {
  log.push_back("OLESetData");
}
void RecordingEvents::OLEStartDrag(ole::IDispatch*&, LONG& AllowedEffects) {
  log.push_back("OLEStartDrag");
  if (on_start_drag) on_start_drag(AllowedEffects);
}

}  // namespace richtext_test
