// The rich text box engine behind the control's box seam, composed with the hosting
// surface (placement, Enabled, ToolTipText, Tag and Validate) that every child gets.
#pragma once

#include <memory>

#include "control/box.h"
#include "platform/richtext/rich_text_box.h"

namespace container {
class ChildExtender;
}

namespace adapters {

// A new box: the engine with its design-time defaults, and a fresh hosting surface. The
// box's window (hWnd) shows the two (ui::window_content) for as long as the box lives.
std::unique_ptr<scrivora::Box> make_rich_text_box();

// The engine and hosting surface behind a box made by make_rich_text_box (for views
// and the container). Throws ole::ComError E_INVALIDARG for any other Box.
richtext::RichTextBox& engine_of(scrivora::Box& box);
container::ChildExtender& extender_of(scrivora::Box& box);

}  // namespace adapters
