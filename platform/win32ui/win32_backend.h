// The Win32 implementation of the window-system backends: the message box, the common
// file dialog (comdlg32), print device contexts on printers, modal forms as real
// windows, and the system clipboard. The control installs it once it has a window of its
// own in a container (use_windows_for_dialogs); until then, and whenever a script of
// answers is given in SCRIVORA_UI_SCRIPT, the headless backend answers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/backend.h"
#include "platform/ui/forms_backend.h"
#include "platform/win32ui/win32_clipboard.h"

namespace win32ui {

class Win32Backend final : public ui::Backend, public ui::FormBackend {
 public:
  void message_box(std::u16string_view text) override;
  std::optional<std::u16string> file_dialog(const ui::FileDialogRequest& request) override;
  // `target` names a printer (empty: the default printer).
  std::unique_ptr<ui::DeviceContext> create_print_context(std::u16string_view target) override;
  void run_modal(ui::Form& form) override;
  ui::Clipboard& clipboard() override { return clipboard_; }

  // "Text\0*.txt;*.text\0All\0*.*\0\0", the filter list of the common file dialog.
  static std::u16string filter_list(const std::vector<ui::FileFilter>& filters);

 private:
  Win32Clipboard clipboard_;
};

// Installs the Win32 backend for dialogs and forms, once per process, unless a host
// installed one of its own or a script of answers is given.
void use_windows_for_dialogs();

}  // namespace win32ui
