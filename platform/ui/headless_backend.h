// HeadlessBackend: answers every modal showing from the headless script and records
// what was shown, so tests and unattended hosts run without a display.
#pragma once

#include "platform/ui/backend.h"

namespace ui {

class HeadlessBackend final : public Backend {
 public:
  static HeadlessBackend& instance();

  // Records {"text"}; any scripted answer is OK, the only button.
  void message_box(std::u16string_view text) override;
  // Takes the next "file_dialogs" answer: {"pick": path} or {"type": path} confirm that
  // path made absolute (relative to the request's init_dir, else the working folder);
  // {"cancel": true} or no answer cancels. Records {"dialog", "title", "filter",
  // "filter_index", "flags", "init_dir", "file_name"} of the request.
  std::optional<std::u16string> file_dialog(const FileDialogRequest& request) override;
  // A RecordingDeviceContext on a Letter page.
  std::unique_ptr<DeviceContext> create_print_context(std::u16string_view target) override;
  // A board in the process: what was set is what is read, until it is set again.
  Clipboard& clipboard() override;
};

}  // namespace ui
