// The box's view for assistive technology: an editable-text accessible interface over
// the box's document (text, caret, selection, character rectangles, the formatting of a
// run) and the announcer that tells screen readers what changed. Positions are the
// box's own, a line break counting two.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QAccessibleEvent;

namespace qtui {

class BoxView;

// Has Qt build the interface for every BoxView; once a process, later calls do nothing.
void install_box_view_accessible();

// Where announcements go instead of Qt's accessibility bridge, which passes them on only
// while an assistive technology listens (a host that relays them itself, a test); an
// empty sink restores the bridge.
using AccessibleSink = std::function<void(QAccessibleEvent& event)>;
void set_accessible_sink(AccessibleSink sink);

// Tells assistive technology, when one listens, how the view's text, caret and
// selection differ from what it was last told. Keeps a copy of the text only then.
class AccessibleAnnouncer {
 public:
  void announce(BoxView& view);

 private:
  bool primed_ = false;
  std::uint64_t revision_ = 0;
  std::u16string text_;
  std::int32_t anchor_ = 0, caret_ = 0;
};

}  // namespace qtui
