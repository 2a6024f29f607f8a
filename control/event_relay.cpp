// The event relay: each event of the box is raised again as the control's event of the
// same name, at once, with VT_BYREF arguments that point at the box's own variables, so
// what a host handler assigns is what the box finds when its event returns. The box's
// Change additionally hands over to the arrangement pass.
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>

#include "control/scrivora.h"

namespace scrivora {
namespace {

using ole::VARTYPE;
using ole::VT_BOOL;
using ole::VT_DISPATCH;
using ole::VT_I2;
using ole::VT_I4;
using ole::VT_R4;

// One control event: its DISPID in the event interface and its arguments' types in order.
struct EventRow {
  ole::DISPID id;
  std::size_t count = 0;
  std::array<VARTYPE, 7> types{};
  constexpr EventRow(ole::DISPID dispid, std::initializer_list<VARTYPE> args)
      : id(dispid), count(args.size()) {
    std::copy(args.begin(), args.end(), types.begin());
  }
};

// The event interface, in declaration order.
constexpr EventRow ChangeEvent{1, {}};
constexpr EventRow ClickEvent{2, {}};
constexpr EventRow DblClickEvent{3, {}};
constexpr EventRow KeyDownEvent{4, {VT_I2, VT_I2}};
constexpr EventRow KeyPressEvent{5, {VT_I2}};
constexpr EventRow KeyUpEvent{6, {VT_I2, VT_I2}};
constexpr EventRow MouseDownEvent{7, {VT_I2, VT_I2, VT_R4, VT_R4}};
constexpr EventRow MouseMoveEvent{8, {VT_I2, VT_I2, VT_R4, VT_R4}};
constexpr EventRow MouseUpEvent{9, {VT_I2, VT_I2, VT_R4, VT_R4}};
constexpr EventRow OLECompleteDragEvent{10, {VT_I4}};
constexpr EventRow OLEDragDropEvent{11, {VT_DISPATCH, VT_I4, VT_I2, VT_I2, VT_R4, VT_R4}};
constexpr EventRow OLEDragOverEvent{12, {VT_DISPATCH, VT_I4, VT_I2, VT_I2, VT_R4, VT_R4, VT_I2}};
constexpr EventRow OLEGiveFeedbackEvent{13, {VT_I4, VT_BOOL}};
constexpr EventRow OLESetDataEvent{14, {VT_DISPATCH, VT_I2}};
constexpr EventRow OLEStartDragEvent{15, {VT_DISPATCH, VT_I4}};
constexpr EventRow SelChangeEvent{16, {}};
constexpr EventRow ValidateEvent{17, {VT_BOOL}};

// Whether a variable of type T can stand behind a VT_BYREF argument of type vt.
// (Integer and Boolean are both 16-bit, so the two are told apart by the row alone.)
template <class T>
constexpr bool fits(VARTYPE vt) {
  if constexpr (std::is_same_v<T, SHORT>) return vt == VT_I2 || vt == VT_BOOL;
  if constexpr (std::is_same_v<T, LONG>) return vt == VT_I4;
  if constexpr (std::is_same_v<T, float>) return vt == VT_R4;
  if constexpr (std::is_same_v<T, ole::IDispatch*>) return vt == VT_DISPATCH;
  return false;
}

template <const EventRow& Row, class... T>
void relay(ControlSite& site, T*... variables) {
  static_assert(sizeof...(T) == Row.count, "the handler passes every argument of its event");
  [[maybe_unused]] constexpr std::size_t n = sizeof...(T);
  static_assert(
      []<std::size_t... I>(std::index_sequence<I...>) {
        return (fits<T>(Row.types[I]) && ...);
      }(std::make_index_sequence<n>{}),
      "argument types match the event's row");

  std::array<void*, n> pointers{static_cast<void*>(variables)...};
  std::array<ole::VARIANT, n> args{};
  for (std::size_t i = 0; i < n; ++i) {
    args[i].vt = static_cast<VARTYPE>(ole::VT_BYREF | Row.types[i]);
    args[i].byref = pointers[i];
  }
  site.RaiseEvent(Row.id, std::span<ole::VARIANT>(args));
}

}  // namespace

// While a pass runs, its own writes of the document must neither start another pass nor
// reach the container as Change.
void Scrivora::Change() {
  if (arranging_) return;
  ++events_relayed_;
  relay<ChangeEvent>(site_);
  arrange_pass();
}

void Scrivora::SelChange() {
  ++events_relayed_;
  relay<SelChangeEvent>(site_);
}

void Scrivora::Click() {
  ++events_relayed_;
  relay<ClickEvent>(site_);
}

void Scrivora::DblClick() {
  ++events_relayed_;
  relay<DblClickEvent>(site_);
}

void Scrivora::KeyDown(SHORT& KeyCode, SHORT& Shift) {
  ++events_relayed_;
  relay<KeyDownEvent>(site_, &KeyCode, &Shift);
}

void Scrivora::KeyPress(SHORT& KeyAscii) {
  ++events_relayed_;
  relay<KeyPressEvent>(site_, &KeyAscii);
}

void Scrivora::KeyUp(SHORT& KeyCode, SHORT& Shift) {
  ++events_relayed_;
  relay<KeyUpEvent>(site_, &KeyCode, &Shift);
}

void Scrivora::MouseDown(SHORT& Button, SHORT& Shift, float& X, float& Y) {
  ++events_relayed_;
  relay<MouseDownEvent>(site_, &Button, &Shift, &X, &Y);
}

void Scrivora::MouseMove(SHORT& Button, SHORT& Shift, float& X, float& Y) {
  ++events_relayed_;
  relay<MouseMoveEvent>(site_, &Button, &Shift, &X, &Y);
}

void Scrivora::MouseUp(SHORT& Button, SHORT& Shift, float& X, float& Y) {
  ++events_relayed_;
  relay<MouseUpEvent>(site_, &Button, &Shift, &X, &Y);
}

void Scrivora::OLECompleteDrag(LONG& Effect) {
  ++events_relayed_;
  relay<OLECompleteDragEvent>(site_, &Effect);
}

void Scrivora::OLEDragDrop(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift,
                           float& X, float& Y) {
  ++events_relayed_;
  relay<OLEDragDropEvent>(site_, &Data, &Effect, &Button, &Shift, &X, &Y);
}

void Scrivora::OLEDragOver(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift,
                           float& X, float& Y, SHORT& State) {
  ++events_relayed_;
  relay<OLEDragOverEvent>(site_, &Data, &Effect, &Button, &Shift, &X, &Y, &State);
}

void Scrivora::OLEGiveFeedback(LONG& Effect, VARIANT_BOOL& DefaultCursors) {
  ++events_relayed_;
  relay<OLEGiveFeedbackEvent>(site_, &Effect, &DefaultCursors);
}

void Scrivora::OLESetData(ole::IDispatch*& Data, SHORT& DataFormat) {
  ++events_relayed_;
  relay<OLESetDataEvent>(site_, &Data, &DataFormat);
}

void Scrivora::OLEStartDrag(ole::IDispatch*& Data, LONG& AllowedEffects) {
  ++events_relayed_;
  relay<OLEStartDragEvent>(site_, &Data, &AllowedEffects);
}

void Scrivora::Validate(VARIANT_BOOL& Cancel) {
  ++events_relayed_;
  relay<ValidateEvent>(site_, &Cancel);
}

}  // namespace scrivora
