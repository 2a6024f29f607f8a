// Event sinks for the box's tests: each records every event by name and lets a test
// change the by-reference arguments from a handler, one per event row (on_KeyPress,
// on_OLEDragDrop, ...), which receives the event's arguments as the box passes them.
// RecordingEvents listens to the engine; RecordingBoxEvents to the control's box seam,
// which adds the hosting surface's Validate.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "control/box.h"
#include "platform/richtext/events.h"

namespace richtext_test {

using ole::LONG;
using ole::SHORT;

struct EventLog {
  std::vector<std::string> log;
  int count(const std::string& name) const;
  void clear() { log.clear(); }
};

#define SCRIVORA_RECORD_EVENT(Name, dispid, ...)                  \
  std::function<void(SCRIVORA_BOX_TYPES(__VA_ARGS__))> on_##Name; \
  void Name(SCRIVORA_BOX_PARAMS(__VA_ARGS__)) override {          \
    log.push_back(#Name);                                         \
    if (on_##Name) on_##Name(SCRIVORA_BOX_ARGS(__VA_ARGS__));     \
  }

class RecordingEvents final : public richtext::Events, public EventLog {
 public:
  SCRIVORA_BOX_EVENTS(SCRIVORA_RECORD_EVENT)
};

class RecordingBoxEvents final : public scrivora::BoxEvents, public EventLog {
 public:
  SCRIVORA_BOX_EVENTS(SCRIVORA_RECORD_EVENT)
  SCRIVORA_HOST_EVENTS(SCRIVORA_RECORD_EVENT)
};

#undef SCRIVORA_RECORD_EVENT

}  // namespace richtext_test
