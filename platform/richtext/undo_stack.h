// The undo history of the user's edits: snapshots of the document and selection
// taken before each edit, the oldest dropped past a fixed depth.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/richtext/document.h"

namespace richtext {

struct UndoStep {
  Document doc;
  std::int32_t anchor = 0;
  std::int32_t caret = 0;
};

class UndoStack {
 public:
  static constexpr std::size_t Depth = 100;

  void push(UndoStep step) {
    steps_.push_back(std::move(step));
    if (steps_.size() > Depth) steps_.pop_front();
  }
  std::optional<UndoStep> pop() {
    if (steps_.empty()) return std::nullopt;
    UndoStep s = std::move(steps_.back());
    steps_.pop_back();
    return s;
  }
  bool empty() const { return steps_.empty(); }
  void clear() { steps_.clear(); }

 private:
  std::deque<UndoStep> steps_;
};

}  // namespace richtext
