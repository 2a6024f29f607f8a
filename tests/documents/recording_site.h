// RecordingSite: a container site that records the events raised through it and the
// property-change notifications.
#pragma once

#include <string>
#include <vector>

#include "control/site.h"

namespace scrivora::testing {

class RecordingSite final : public ControlSite {
 public:
  std::vector<ole::DISPID> events;
  std::vector<std::u16string> changed;

  float Width() override { return 4815; }
  float Height() override { return 3645; }
  void PropertyChanged(std::u16string_view name) override { changed.emplace_back(name); }
  void RaiseEvent(ole::DISPID id, std::span<ole::VARIANT>) override { events.push_back(id); }

  int count(ole::DISPID id) const {
    int n = 0;
    for (auto e : events) n += e == id;
    return n;
  }
};

inline constexpr ole::DISPID ChangeEventId = 1;

}  // namespace scrivora::testing
