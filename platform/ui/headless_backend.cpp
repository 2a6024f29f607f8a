// The headless backend: scripted answers, recorded showings.
#include "platform/ui/headless_backend.h"

#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "platform/ole/bstr.h"
#include "platform/ole/trace.h"
#include "platform/ui/headless_script.h"
#include "platform/ui/recording_device_context.h"

namespace ui {

namespace {

// Stands in for the user and the display: each message box or file dialog is recorded, then
// answered from the headless script's queue of the same kind. File dialogs return an absolute
// path, or nothing when cancelled, unanswered or given an unusable answer. Printing goes to a new
// recording context per call, and the clipboard is one in-process object shared by all callers.
// Text is UTF-16 at the interface and is converted to UTF-8 for JSON, paths and messages.
std::string utf8(std::u16string_view s) {
  return ole::to_utf8(s);
}

const char* dialog_name(FileDialogKind kind) {
  return kind == FileDialogKind::Open ? "open" : "save";
}

class ProcessClipboard final : public Clipboard {
 public:
  void set_content(ClipboardContent content) override { content_ = std::move(content); }
  ClipboardContent content() const override { return content_; }

 private:
  ClipboardContent content_;
};

// A path from the script, made absolute against the dialog's folder when it has one.
std::u16string absolute_path(const std::string& path, const std::u16string& init_dir) {
  namespace fs = std::filesystem;
  fs::path p(path);
  // With the folder "/docs", "a/../b.txt" becomes "/docs/a/../b.txt" here and "/docs/b.txt" after
  // normalizing. An absolute path ignores the folder.
  if (p.is_relative() && !init_dir.empty()) p = fs::path(utf8(init_dir)) / p;
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  // If the working folder cannot be determined, the path goes on as it stands rather than failing
  // the dialog.
  if (ec) abs = p;
  // Normalizing is purely textual, so the file need not exist, as when saving a new one.
  return ole::from_utf8(abs.lexically_normal().string());
}

}  // namespace

HeadlessBackend& HeadlessBackend::instance() {
  static HeadlessBackend b;
  return b;
}

void HeadlessBackend::message_box(std::u16string_view text) {
  headless::record("message_boxes", {{"text", utf8(text)}});
  // OK is the only button, so any scripted answer means OK. Without any script there is
  // nobody to tell; with one, a missing answer is worth a line.
  if (!headless::next("message_boxes") && headless::script_loaded())
    std::cerr << "scrivora: message box \"" << utf8(text)
              << "\" answered OK (no scripted answer)\n";
  else
    ole::trace(ole::TraceChannel::Ui, [&] { return "message box \"" + utf8(text) + "\": OK"; });
}

std::optional<std::u16string> HeadlessBackend::file_dialog(const FileDialogRequest& request) {
  nlohmann::json filters = nlohmann::json::array();
  for (const FileFilter& f : request.filters) {
    nlohmann::json patterns = nlohmann::json::array();
    for (const auto& p : f.patterns) patterns.push_back(utf8(p));
    filters.push_back({{"description", utf8(f.description)}, {"patterns", patterns}});
  }
  // Recorded before an answer is sought, so cancelled dialogs show up too.
  headless::record("file_dialogs", {{"dialog", dialog_name(request.kind)},
                                    {"title", utf8(request.title)},
                                    {"filter", utf8(request.filter_text)},
                                    {"filters", filters},
                                    {"filter_index", request.filter_index},
                                    {"flags", request.flags},
                                    {"init_dir", utf8(request.init_dir)},
                                    {"file_name", utf8(request.file_name)}});

  const std::string title = utf8(request.title);
  std::optional<nlohmann::json> answer = headless::next("file_dialogs");
  if (!answer) {
    std::cerr << "scrivora: " << dialog_name(request.kind) << " dialog \"" << title
              << "\" cancelled (no scripted answer)\n";
    return std::nullopt;
  }
  if (answer->is_object()) {
    // "pick" is tried before "type", and both confirm the path in the same way.
    for (const char* key : {"pick", "type"}) {
      auto it = answer->find(key);
      if (it == answer->end()) continue;
      if (it->is_string() && !it->get<std::string>().empty()) {
        std::u16string path = absolute_path(it->get<std::string>(), request.init_dir);
        ole::trace(ole::TraceChannel::Ui, [&] {
          return std::string(dialog_name(request.kind)) + " dialog \"" + title +
                 "\": scripted answer " + utf8(path);
        });
        return path;
      }
      // The first key present decides. {"pick": "", "type": "a.txt"} does not fall back to "type";
      // it ends as unusable unless "cancel" is true.
      break;
    }
    if (answer->value("cancel", false)) {
      ole::trace(ole::TraceChannel::Ui, [&] {
        return std::string(dialog_name(request.kind)) + " dialog \"" + title +
               "\": scripted answer cancel";
      });
      return std::nullopt;
    }
  }
  std::cerr << "scrivora: " << dialog_name(request.kind) << " dialog \"" << title
            << "\" cancelled (unusable scripted answer " << answer->dump() << ")\n";
  return std::nullopt;
}

// The target name is ignored; the caller owns the new context.
std::unique_ptr<DeviceContext> HeadlessBackend::create_print_context(std::u16string_view) {
  return std::make_unique<RecordingDeviceContext>();
}

Clipboard& HeadlessBackend::clipboard() {
  static ProcessClipboard board;
  return board;
}

}  // namespace ui
