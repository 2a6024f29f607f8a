// Where SetCursorLocation(Column, Line) puts the caret: the result of the position-by-
// position walk (from position 1: first to the line, then to the column), reached with
// the text read once, an index of its line breaks and binary searches over the box's line
// numbers, which never decrease as the position grows.
#pragma once

#include <optional>
#include <string_view>

#include "control/box.h"

namespace scrivora {

// The line breaks (CR LF pairs) of a text around a position. Each answer scans only from
// the position to the break it finds, so a call costs the length of a paragraph, not of
// the text.
class BreakIndex {
 public:
  explicit BreakIndex(std::u16string_view text) : text_(text) {}
  // The break before p: the 1-based position of the CR of the last CR LF pair lying
  // wholly within the first p characters, or 0.
  LONG break_before(LONG p) const;
  // The column of p: p minus the break before p.
  LONG column_of(LONG p) const { return p - break_before(p); }
  // The CR of the first CR LF pair that is not wholly within the first p characters, or
  // -1 when there is none.
  LONG next_break_cr(LONG p) const;

 private:
  std::u16string_view text_;
};

// The position the walk writes to SelStart, for `column` >= 1 and `line` >= 0 (the caller
// handles negative arguments and column 0). Any box failure propagates.
LONG locate_cursor(Box& box, LONG column, LONG line);

// The walk itself, step by step under the resume-next rule (a failing step is skipped, a
// failing test counts as true); for when the box fails during locate_cursor.
std::optional<LONG> locate_cursor_by_walk(Box& box, LONG column, LONG line);

}  // namespace scrivora
