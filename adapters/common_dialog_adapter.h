// The control's dialog seam (documents/common_dialog.h) served by commdlg::CommonDialog.
#pragma once

#include <memory>

#include "documents/common_dialog.h"

namespace adapters {

std::unique_ptr<scrivora::CommonDialog> make_common_dialog();

}  // namespace adapters
