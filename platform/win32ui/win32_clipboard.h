// The system clipboard: plain text as CF_UNICODETEXT, RTF under the registered format
// "Rich Text Format" as its bytes, and file paths as CF_HDROP, so other programs on the
// desktop see what the box copies and the box takes what they copy.
#pragma once

#include "platform/ui/clipboard.h"

namespace win32ui {

class Win32Clipboard final : public ui::Clipboard {
 public:
  void set_content(ui::ClipboardContent content) override;
  ui::ClipboardContent content() const override;
};

}  // namespace win32ui
