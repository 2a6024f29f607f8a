// The filter string of the file dialog, "Text (*.txt)|*.txt|All files (*.*)|*.*":
// descriptions and pattern lists alternating, separated by '|'; patterns within a
// list separated by ';'.
#pragma once

#include <string_view>
#include <vector>

#include "platform/ui/backend.h"

namespace commdlg {

// Entries in order. A trailing description without a pattern list keeps no patterns;
// empty patterns are left out. An empty string gives no entries.
std::vector<ui::FileFilter> parse_filter(std::u16string_view filter);

}  // namespace commdlg
