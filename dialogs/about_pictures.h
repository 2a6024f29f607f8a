// The pictures of the about box, built once and shared.
#pragma once

#include <memory>

#include "platform/ui/forms.h"

namespace scrivora {

std::shared_ptr<const ui::Image> about_window_icon();
std::shared_ptr<const ui::Image> about_picture();
// Monochrome, hot spot (5, 0).
std::shared_ptr<const ui::Image> hand_cursor();

}  // namespace scrivora
