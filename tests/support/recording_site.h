// RecordingSite: a ControlSite for tests of the control. It has a settable size, records
// every property-change notification and every raised event (with the raw VT_BYREF
// arguments as the control passed them), and runs an optional handler for each event,
// standing in for a host's event handler.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "control/site.h"

namespace scrivora::testing {

inline constexpr ole::DISPID ChangeEventId = 1;

class RecordingSite : public ControlSite {
 public:
  struct Raised {
    ole::DISPID id;
    std::vector<ole::VARIANT> args;  // shallow: VT_BYREF pointers at the box's variables
  };
  using Handler = std::function<void(ole::DISPID, std::span<ole::VARIANT>)>;

  float width = 4815, height = 3645;
  std::vector<std::u16string> changed;  // property names, in order
  std::vector<Raised> raised;
  Handler on_event;

  float Width() override { return width; }
  float Height() override { return height; }
  void PropertyChanged(std::u16string_view name) override { changed.emplace_back(name); }
  void RaiseEvent(ole::DISPID id, std::span<ole::VARIANT> args) override {
    raised.push_back({id, {args.begin(), args.end()}});
    if (on_event) on_event(id, args);
  }

  std::vector<ole::DISPID> raised_ids() const {
    std::vector<ole::DISPID> ids;
    for (const Raised& r : raised) ids.push_back(r.id);
    return ids;
  }
  int count(ole::DISPID id) const {
    int n = 0;
    for (const Raised& r : raised) n += r.id == id;
    return n;
  }
};

}  // namespace scrivora::testing
