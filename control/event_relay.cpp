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

// The event interface, from the box's event rows.
#define SCRIVORA_EVENT_ROW(Name, dispid, ...) \
  constexpr EventRow Name##Event{dispid, {SCRIVORA_BOX_VARTYPES(__VA_ARGS__)}};
SCRIVORA_BOX_EVENTS(SCRIVORA_EVENT_ROW)
SCRIVORA_HOST_EVENTS(SCRIVORA_EVENT_ROW)
#undef SCRIVORA_EVENT_ROW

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

// Every event is relayed the same way. Change alone is tied to the arrangement pass: while
// a pass runs, its own writes of the document must neither start another pass nor reach
// the container as Change, and after a Change is relayed the pass runs.
#define SCRIVORA_RELAY_DEFINITION(Name, dispid, ...)                             \
  void Scrivora::Name(SCRIVORA_BOX_PARAMS(__VA_ARGS__)) {                        \
    constexpr bool change = &Name##Event == &ChangeEvent;                        \
    if (change && arranging_) return;                                            \
    ++events_relayed_;                                                           \
    relay<Name##Event>(site_ __VA_OPT__(, SCRIVORA_BOX_ADDRESSES(__VA_ARGS__))); \
    if (change) arrange_pass();                                                  \
  }
SCRIVORA_BOX_EVENTS(SCRIVORA_RELAY_DEFINITION)
SCRIVORA_HOST_EVENTS(SCRIVORA_RELAY_DEFINITION)
#undef SCRIVORA_RELAY_DEFINITION

}  // namespace scrivora
