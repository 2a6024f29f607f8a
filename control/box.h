// The box seam: everything the control needs of the rich text box `MSRTB`, plus the
// members that the hosting surface gives every child (Left, Top, Width, Height, Enabled,
// ToolTipText, Tag and the Validate event). The control reaches the box only through
// this interface; platform/richtext implements it, tests use recording fakes. Its members
// are the rows of platform/richtext/box_members.h, expanded here once.
//
// Every member may throw ole::ComError (for instance CTL_E_INVALIDPROPERTYVALUE for a
// value the box refuses). Events are delivered synchronously to the BoxEvents sink,
// with references to the box's own argument variables: what the sink leaves in them
// is what the box acts on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/variant.h"
#include "platform/richtext/box_members.h"
#include "platform/richtext/events.h"

namespace scrivora {

using ole::LONG;
using ole::SHORT;
using ole::VARIANT_BOOL;

#define SCRIVORA_BOX_EVENT_PURE(Name, dispid, ...) \
  virtual void Name(SCRIVORA_BOX_PARAMS(__VA_ARGS__)) = 0;

// The box's events, and Validate from the hosting side. `Data` is the box's
// drag-and-drop data object (an automation object), passed as the box's own variable.
class BoxEvents : public richtext::Events {
 public:
  SCRIVORA_HOST_EVENTS(SCRIVORA_BOX_EVENT_PURE)

 protected:
  ~BoxEvents() = default;
};
#undef SCRIVORA_BOX_EVENT_PURE

// The selection-formatting properties (SelAlignment ... SelUnderline).
using SelFormat = richtext::SelProperty;

// The types of the edit-level operations.
using richtext::BoxBounds;
using richtext::BoxCharRun;
using richtext::BoxEdits;
using richtext::BoxLetters;
using richtext::BoxRange;
using richtext::BoxSwitchSpan;

#define SCRIVORA_BOX_PROPERTY_PURE(kind, Name, part, ...) \
  virtual SCRIVORA_BOX_GET(kind) Name() = 0;              \
  virtual void set_##Name(SCRIVORA_BOX_SET(kind) v) = 0;
#define SCRIVORA_BOX_METHOD_PURE(result, Name, params, args, part) virtual result Name params = 0;
#define SCRIVORA_BOX_ANSWER(result, Name, params, args, answer) \
  virtual result Name params {                                  \
    return answer;                                              \
  }

class Box {
 public:
  virtual ~Box() = default;

  // Connects the event sink (one at a time; null disconnects).
  virtual void set_events(BoxEvents* sink) = 0;

  SCRIVORA_BOX_PROPERTIES(SCRIVORA_BOX_PROPERTY_PURE)
  SCRIVORA_BOX_METHODS(SCRIVORA_BOX_METHOD_PURE)

  // Members that the box may answer better than through the others.
  SCRIVORA_BOX_OPTIONAL(SCRIVORA_BOX_ANSWER)

  // The edit-level operations, answered as a box that does not offer them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
  SCRIVORA_BOX_EDIT_OPERATIONS(SCRIVORA_BOX_ANSWER)
#pragma GCC diagnostic pop
};
#undef SCRIVORA_BOX_PROPERTY_PURE
#undef SCRIVORA_BOX_METHOD_PURE
#undef SCRIVORA_BOX_ANSWER

}  // namespace scrivora
