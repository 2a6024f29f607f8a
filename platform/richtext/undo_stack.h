// The undo history of the user's edits. A step takes the document back to what it was
// when the step was taken, and the selection with it; the oldest steps are dropped past a
// fixed depth or memory budget (the latest step is always kept).
//
// A step holds either the whole document as it was, or only the range that changed since:
// the piece [pos, pos + length) of the document as it is now held `doc` before. A range
// step is told of every edit before it is made (record) and widens to take it in, so
// taking a step on a large document costs what its edits touch, not the document's size.
// Documents with anchors of kept RTF, and a document replaced as a whole while a step is
// open, are held whole.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "platform/richtext/document.h"
#include "platform/richtext/rich_text_box.h"

namespace richtext {

struct UndoStep {
  enum class Kind { Whole, Range };
  Document doc;  // Whole: the document; Range: the piece the range held
  std::int32_t anchor = 0;
  std::int32_t caret = 0;
  Kind kind = Kind::Whole;
  // Range: where the piece goes back to in the document as it is now; pos -1 while no
  // edit has been made since the step was taken.
  std::int32_t pos = -1;
  std::int32_t length = 0;
  std::shared_ptr<const KeptDocument> kept;  // Range: the document's kept RTF then

  // The step that takes the document back to `doc` as it is now.
  static UndoStep of(const Document& doc, std::int32_t anchor, std::int32_t caret,
                     UndoRecord record);
  // An edit of `doc` is about to replace [pos, pos+removed) by `inserted` positions (or to
  // format them, removed == inserted; a paragraph's format: the range from its start).
  void record(const Document& doc, std::int32_t pos, std::int32_t removed, std::int32_t inserted);
  // `doc` is about to be replaced as a whole.
  void record_replacement(const Document& doc);
  // The step that would take `doc` back to what it is now once this step is applied.
  UndoStep counterpart(const Document& doc, std::int32_t anchor, std::int32_t caret) const;
  // Whether applying the step would change `doc`.
  bool changes(const Document& doc) const;
  // Applies the step to `doc`.
  void apply(Document& doc) &&;
  std::size_t cost() const;

 private:
  // Takes [at, at+len) of `doc` as the piece of the range.
  void doc_of_range(const Document& doc, std::int32_t at, std::int32_t len);
};

class UndoStack {
 public:
  static constexpr std::size_t Depth = 100;
  static constexpr std::size_t Budget = 64u << 20;  // bytes of snapshots

  void push(UndoStep step) {
    bytes_ += step.cost();
    steps_.push_back(std::move(step));
    trim();
  }
  std::optional<UndoStep> pop() {
    if (steps_.empty()) return std::nullopt;
    UndoStep s = std::move(steps_.back());
    steps_.pop_back();
    bytes_ -= s.cost();
    return s;
  }
  // The latest step hears of every edit until a newer one is taken or it is popped.
  void record(const Document& doc, std::int32_t pos, std::int32_t removed, std::int32_t inserted) {
    if (steps_.empty()) return;
    bytes_ -= steps_.back().cost();
    steps_.back().record(doc, pos, removed, inserted);
    bytes_ += steps_.back().cost();
    trim();
  }
  void record_replacement(const Document& doc) {
    if (steps_.empty()) return;
    bytes_ -= steps_.back().cost();
    steps_.back().record_replacement(doc);
    bytes_ += steps_.back().cost();
    trim();
  }
  bool empty() const { return steps_.empty(); }
  std::size_t size() const { return steps_.size(); }
  void clear() {
    steps_.clear();
    bytes_ = 0;
  }

 private:
  void trim() {
    while (steps_.size() > 1 && (steps_.size() > Depth || bytes_ > Budget)) {
      bytes_ -= steps_.front().cost();
      steps_.pop_front();
    }
  }

  std::deque<UndoStep> steps_;
  std::size_t bytes_ = 0;
};

}  // namespace richtext
