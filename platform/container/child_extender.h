// What a hosting surface gives each child control placed on it: its placement (twips),
// the extender properties Enabled, ToolTipText and Tag, and the Validate event raised
// when the child is about to lose the focus to a control that causes validation.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/ole/abi.h"

namespace container {

class ChildExtender {
 public:
  using ValidateHandler = std::function<void(ole::VARIANT_BOOL& Cancel)>;
  using EnabledHandler = std::function<void(bool enabled)>;

  float Left() const { return left_; }
  void set_Left(float v) { left_ = v; }
  float Top() const { return top_; }
  void set_Top(float v) { top_ = v; }
  float Width() const { return width_; }
  void set_Width(float v) { width_ = v; }
  float Height() const { return height_; }
  void set_Height(float v) { height_ = v; }
  ole::VARIANT_BOOL Enabled() const { return enabled_; }
  void set_Enabled(ole::VARIANT_BOOL v) {
    enabled_ = v;
    if (on_enabled_) on_enabled_(v != 0);
  }
  const std::u16string& ToolTipText() const { return tool_tip_; }
  void set_ToolTipText(std::u16string_view v) { tool_tip_ = v; }
  const std::u16string& Tag() const { return tag_; }
  void set_Tag(std::u16string_view v) { tag_ = v; }

  void on_validate(ValidateHandler h) { on_validate_ = std::move(h); }
  void on_enabled_changed(EnabledHandler h) { on_enabled_ = std::move(h); }

  // The focus is about to move from this child to a control that causes validation.
  // Raises Validate with Cancel False; returns whether the move may go ahead.
  bool validate_before_focus_loss() {
    ole::VARIANT_BOOL cancel = ole::VARIANT_FALSE;
    if (on_validate_) on_validate_(cancel);
    return cancel == ole::VARIANT_FALSE;
  }

 private:
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  ole::VARIANT_BOOL enabled_ = ole::VARIANT_TRUE;
  std::u16string tool_tip_;
  std::u16string tag_;
  ValidateHandler on_validate_;
  EnabledHandler on_enabled_;
};

}  // namespace container
