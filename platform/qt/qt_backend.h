// The Qt implementation of the window-system backends: message box, file dialog, print
// device contexts and modal forms as real Qt windows, and the desktop's clipboard. Install it once
// a QApplication exists; uninstall (or destroy it) before the application goes.
#pragma once

#include <QString>

#include "platform/qt/qt_clipboard.h"
#include "platform/ui/backend.h"
#include "platform/ui/forms_backend.h"

namespace qtui {

class QtBackend final : public ui::Backend, public ui::FormBackend {
 public:
  QtBackend() = default;
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  // Makes this the backend of ui::backend() and ui::form_backend().
  void install();
  void uninstall();

  void message_box(std::u16string_view text) override;
  std::optional<std::u16string> file_dialog(const ui::FileDialogRequest& request) override;
  // A target ending in ".pdf" is a PDF file; anything else names a printer (empty: the
  // default printer).
  std::unique_ptr<ui::DeviceContext> create_print_context(std::u16string_view target) override;
  void run_modal(ui::Form& form) override;
  ui::Clipboard& clipboard() override { return clipboard_; }

  // "Text (*.txt *.text);;All (*.*)" from the parsed filter entries.
  static QString name_filters(const std::vector<ui::FileFilter>& filters);

 private:
  bool installed_ = false;
  QtClipboard clipboard_;
};

}  // namespace qtui
