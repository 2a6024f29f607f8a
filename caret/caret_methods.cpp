// The caret methods: position, line and column of the caret, and placing it by position
// or by line and column. Each runs under the resume-next rule and never fails.
#include <optional>
#include <string>

#include "caret/cursor_location.h"
#include "control/resume_next.h"
#include "control/scrivora.h"

namespace scrivora {

LONG Scrivora::GetCursorPosition() {
  LONG result = 0;
  resume_next([&] { result = MSRTB->SelStart(); });
  return result;
}

LONG Scrivora::GetCursorLine() {
  LONG result = 0;
  resume_next([&] {
    LONG start = MSRTB->SelStart();
    result = MSRTB->GetLineFromChar(start);
  });
  return result;
}

LONG Scrivora::GetCursorColumn() {
  if (resume_next_test([&] { return MSRTB->SelStart() == 0; })) return 1;
  LONG result = 0;
  resume_next([&] {
    // Counted from the LF of the line break before the caret (from 0 without one).
    const LONG start = MSRTB->SelStart();
    const LONG para = MSRTB->paragraph_start(start);
    result = start - (para == 0 ? 0 : para - 1);
  });
  return result;
}

LONG Scrivora::GetLineFromChar(LONG& CHAR) {
  LONG result = 0;
  resume_next([&] { result = MSRTB->GetLineFromChar(CHAR); });
  return result;
}

void Scrivora::SetCursorPosition(LONG& POSITION) {
  resume_next([&] { MSRTB->set_SelStart(POSITION); });
}

void Scrivora::SetCursorLocation(LONG& Column, LONG& Line) {
  if (Line < 0 || Column < 0) {
    resume_next([&] { MSRTB->set_SelStart(1); });
    return;
  }
  if (Column < 1) Column = 1;  // by reference: the caller sees the 1
  std::optional<LONG> position;
  try {
    position = locate_cursor(*MSRTB, Column, Line);
  } catch (...) {
    // The box refused a call: take the walk, whose rule for failing steps is exact.
    position = locate_cursor_by_walk(*MSRTB, Column, Line);
  }
  if (position) resume_next([&] { MSRTB->set_SelStart(*position); });
}

}  // namespace scrivora
