// Undo and redo of the editor's commands that rewrite the whole document (Replace All and
// the font dialog enter the document again as plain text), which the box's own history
// does not record because the control makes those changes by code. A step applies only
// while the box still holds the document that the command (or its undo) left, so the
// box's history and this one interleave in the order the user made them: the box's own
// undo takes the document back to that state first.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/richtext/document.h"

namespace scrivpad {

class WholeDocumentUndo {
 public:
  static constexpr std::size_t Depth = 20;

  // A command rewrote the document: `before` is its RTF before, `after` the document now.
  void record(std::u16string before, std::int32_t caret, richtext::Document after);

  // The RTF to restore when `current` is the document the latest command left; the step
  // moves to the redo side once restored() is told what the restore produced.
  std::optional<std::u16string> undo_for(const richtext::Document& current) const;
  std::optional<std::u16string> redo_for(const richtext::Document& current) const;
  bool has_undo() const { return !undo_.empty(); }
  bool has_redo() const { return !redo_.empty(); }
  std::int32_t undo_caret() const { return undo_.empty() ? 0 : undo_.back().caret; }
  // After a restore: the RTF that was replaced (for the way back) and the document now.
  void undone(std::u16string replaced, richtext::Document restored);
  void redone(std::u16string replaced, richtext::Document restored);

  // A new edit makes the undone commands unreachable.
  void forget_redo() { redo_.clear(); }
  void clear();

 private:
  struct Step {
    std::u16string before_rtf, after_rtf;
    richtext::Document before, after;  // the documents the undo and the redo left
    std::int32_t caret = 0;
  };
  std::deque<Step> undo_, redo_;
};

}  // namespace scrivpad
