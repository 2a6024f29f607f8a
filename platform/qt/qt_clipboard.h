// The desktop's clipboard behind the clipboard seam, and the one translation between the
// seam's content and Qt's MIME data that the clipboard and the box's drops share. RTF
// goes as text/rtf and application/rtf, plain text as UTF-8 with the desktop's LF line
// ends, files as local URLs.
#pragma once

#include <memory>

#include "platform/ui/clipboard.h"

class QMimeData;

namespace qtui {

// MIME data offering every format the content holds.
std::unique_ptr<QMimeData> mime_of(const ui::ClipboardContent& content);
// What `mime` offers in the seam's formats (RTF when any RTF type is there); empty for
// null.
ui::ClipboardContent content_of(const QMimeData* mime);

class QtClipboard final : public ui::Clipboard {
 public:
  void set_content(ui::ClipboardContent content) override;
  ui::ClipboardContent content() const override;
};

}  // namespace qtui
