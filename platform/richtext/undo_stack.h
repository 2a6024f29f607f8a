// The undo history of the user's edits: snapshots of the document and selection
// taken before each edit, the oldest dropped past a fixed depth or memory budget
// (the latest step is always kept).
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
  static constexpr std::size_t Budget = 64u << 20;  // bytes of snapshots

  void push(UndoStep step) {
    bytes_ += cost(step);
    steps_.push_back(std::move(step));
    while (steps_.size() > 1 && (steps_.size() > Depth || bytes_ > Budget)) {
      bytes_ -= cost(steps_.front());
      steps_.pop_front();
    }
  }
  std::optional<UndoStep> pop() {
    if (steps_.empty()) return std::nullopt;
    UndoStep s = std::move(steps_.back());
    steps_.pop_back();
    bytes_ -= cost(s);
    return s;
  }
  bool empty() const { return steps_.empty(); }
  std::size_t size() const { return steps_.size(); }
  void clear() {
    steps_.clear();
    bytes_ = 0;
  }

 private:
  static std::size_t cost(const UndoStep& s) {
    return s.doc.text().size() * sizeof(char16_t) + s.doc.runs().size() * sizeof(Run) +
           s.doc.paras().size() * sizeof(ParaFormat);
  }

  std::deque<UndoStep> steps_;
  std::size_t bytes_ = 0;
};

}  // namespace richtext
