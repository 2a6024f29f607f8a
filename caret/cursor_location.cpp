// The caret-location search (see cursor_location.h).
#include "caret/cursor_location.h"

#include <algorithm>
#include <limits>
#include <string>

#include "control/resume_next.h"

namespace scrivora {

LONG BreakIndex::break_before(LONG p) const {
  // A pair at CR c lies wholly within the first p characters when c + 2 <= p.
  if (p < 2) return 0;
  const std::size_t head = std::min<std::size_t>(static_cast<std::size_t>(p), text_.size());
  const std::size_t cr = text_.substr(0, head).rfind(u"\r\n");
  return cr == std::u16string_view::npos ? 0 : static_cast<LONG>(cr) + 1;
}

LONG BreakIndex::next_break_cr(LONG p) const {
  const std::size_t from = p < 1 ? 0 : static_cast<std::size_t>(p) - 1;
  const std::size_t cr = text_.find(u"\r\n", from);
  return cr == std::u16string_view::npos ? -1 : static_cast<LONG>(cr);
}

namespace {

constexpr LONG Never = std::numeric_limits<LONG>::max();

// The first p in [lo, hi] with line(p) > line (or >= when `or_equal`); Never when none.
LONG first_line_beyond(Box& box, LONG lo, LONG hi, LONG line, bool or_equal) {
  auto beyond = [&](LONG p) {
    const LONG l = box.GetLineFromChar(p);
    return or_equal ? l >= line : l > line;
  };
  if (lo > hi || !beyond(hi)) return Never;
  while (lo < hi) {
    const LONG mid = lo + (hi - lo) / 2;
    if (beyond(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

}  // namespace

LONG locate_cursor(Box& box, LONG column, LONG line) {
  const std::u16string text = box.Text();
  const LONG length = static_cast<LONG>(text.size());
  const BreakIndex breaks(text);
  auto line_of = [&](LONG p) { return box.GetLineFromChar(p); };

  // To the line: the walk stops at the first position from 1 whose line is at least
  // `line`, and gives up at the end of the text.
  const LONG first = first_line_beyond(box, 1, std::max<LONG>(1, length), line, true);
  if (first == Never) return length;
  LONG p = line_of(first) == line ? first : first - 1;

  // To the column: the walk stops at the first position from p with the column asked
  // for, or one before the first position on a later line, or at the end of the text;
  // at one position the tests run in that order.
  const LONG at_end = std::max(p, length);
  const LONG later_line = first_line_beyond(box, p, at_end, line, false);
  const LONG bound = std::min(at_end, later_line);
  LONG at_column = Never;
  for (LONG start = p; start <= bound;) {
    // Positions from `start` up to the next pair's LF share one break before them.
    const LONG brk = breaks.break_before(start);
    const LONG cr = breaks.next_break_cr(start);
    const LONG segment_end = cr < 0 ? Never : cr + 1;
    const LONG target = static_cast<LONG>(std::min<long long>(Never, 1LL * brk + column));
    if (target >= start && target <= segment_end) {
      at_column = target;
      break;
    }
    if (cr < 0) break;
    start = cr + 2;
  }
  if (at_column <= later_line && at_column <= at_end) {
    p = at_column;
  } else if (later_line <= at_end) {
    p = later_line - 1;
  } else {
    return length;
  }

  if (line > 0) ++p;
  if (line_of(p) > line) --p;
  return p;
}

std::optional<LONG> locate_cursor_by_walk(Box& box, LONG column, LONG line) {
  auto line_of = [&](LONG p) { return box.GetLineFromChar(p); };
  auto length = [&] { return static_cast<LONG>(box.Text().size()); };
  auto column_of = [&](LONG p) { return BreakIndex(box.Text()).column_of(p); };
  std::optional<LONG> written;
  auto stop_at_length = [&] { resume_next([&] { written = length(); }); };

  LONG p = 1;
  while (resume_next_test([&] { return line_of(p) != line; })) {
    if (resume_next_test([&] { return line_of(p) > line; })) {
      --p;
      break;
    }
    if (resume_next_test([&] { return p >= length(); })) {
      stop_at_length();
      return written;
    }
    ++p;
  }
  while (resume_next_test([&] { return column_of(p) != column; })) {
    if (resume_next_test([&] { return line_of(p) > line; })) {
      --p;
      break;
    }
    if (resume_next_test([&] { return p >= length(); })) {
      stop_at_length();
      return written;
    }
    ++p;
  }
  if (line > 0) ++p;
  if (resume_next_test([&] { return line_of(p) > line; })) --p;
  return p;
}

}  // namespace scrivora
