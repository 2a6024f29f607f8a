// The editor's history of whole-document commands.
#include "apps/scrivpad/whole_document_undo.h"

namespace scrivpad {

// Holds two stacks of steps with the newest at the back. undo_for and redo_for only look: the
// caller puts the returned RTF into the box, then reports through undone or redone, which moves
// the step to the other stack. That report also stores the replaced RTF and the resulting
// document, which the opposite direction needs for its text and its match.
void WholeDocumentUndo::record(std::u16string before, std::int32_t caret,
                               richtext::Document after) {
  redo_.clear();
  Step step;
  step.before_rtf = std::move(before);
  step.after = std::move(after);
  step.caret = caret;
  undo_.push_back(std::move(step));
  // With Depth at 20, the 21st command drops the oldest step.
  if (undo_.size() > Depth) undo_.pop_front();
}

std::optional<std::u16string> WholeDocumentUndo::undo_for(const richtext::Document& current) const {
  if (undo_.empty() || !(undo_.back().after == current)) return std::nullopt;
  return undo_.back().before_rtf;
}

std::optional<std::u16string> WholeDocumentUndo::redo_for(const richtext::Document& current) const {
  if (redo_.empty() || !(redo_.back().before == current)) return std::nullopt;
  return redo_.back().after_rtf;
}

void WholeDocumentUndo::undone(std::u16string replaced, richtext::Document restored) {
  if (undo_.empty()) return;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  step.after_rtf = std::move(replaced);
  // The document as it stands after the restore is kept, because redo_for compares the box with
  // exactly this.
  step.before = std::move(restored);
  redo_.push_back(std::move(step));
}

void WholeDocumentUndo::redone(std::u16string replaced, richtext::Document restored) {
  if (redo_.empty()) return;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  step.before_rtf = std::move(replaced);
  step.after = std::move(restored);
  undo_.push_back(std::move(step));
}

void WholeDocumentUndo::clear() {
  undo_.clear();
  redo_.clear();
}

}  // namespace scrivpad
