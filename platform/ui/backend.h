// ui::Backend: the part of the window system that differs between the headless
// backend (default: scripted and recorded) and a real one (Qt). Message box, file
// dialog and print device contexts go through the current backend; modal forms have
// their own backend (forms_backend.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/abi.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/ui.h"

namespace ui {

enum class FileDialogKind { Open, Save };

// One entry of a filter list: "Text (*.txt)" with the patterns {"*.txt"}.
struct FileFilter {
  std::u16string description;
  std::vector<std::u16string> patterns;
};

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::u16string title;
  std::u16string filter_text;  // as the caller gave it
  std::vector<FileFilter> filters;
  int filter_index = 0;  // 1-based; 0 means the first
  ole::LONG flags = 0;
  std::u16string init_dir;
  std::u16string file_name;  // offered first
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Modal; returns when the user has closed the box.
  virtual void message_box(std::u16string_view text) = 0;
  // Modal; the confirmed full path, or nothing when the user cancelled.
  virtual std::optional<std::u16string> file_dialog(const FileDialogRequest& request) = 0;
  // A drawing surface for printing `target` (a printer name or a file; empty for the
  // default). The caller owns it and registers it if it needs a handle.
  virtual std::unique_ptr<DeviceContext> create_print_context(std::u16string_view target) = 0;
  // The clipboard that Cut, Copy, Paste and drops of every box in the process use.
  virtual Clipboard& clipboard() = 0;
};

// The current backend: the headless one unless another has been installed.
Backend& backend();
// Installs `b` (not owned; it must outlive its use). Null restores the headless backend.
void set_backend(Backend* b);
bool headless_active();

}  // namespace ui
