// scrivpad's main window: the Scrivora control placed on the window's form through the
// container and shown by the box view, menus and keys that call the control's methods by
// name, the find bar, the words panel, the property browser, the event log and a status
// bar with the caret's line and column. The window keeps the document's file and whether
// it differs from what was last loaded or saved, and asks before anything drops changes.
#pragma once

#include <QMainWindow>
#include <QSettings>
#include <functional>
#include <memory>
#include <span>

#include "apps/scrivpad/automation.h"
#include "apps/scrivpad/control_host.h"
#include "apps/scrivpad/whole_document_undo.h"

class QDockWidget;
class QFileDialog;
class QLabel;

namespace richtext {
class RichTextBox;
}
namespace qtui {
class BoxView;
}

namespace scrivpad {

class EventLog;
class FindBar;
class PropertyBrowser;
class RecentFiles;
class WordsPanel;

enum class SaveAnswer { Save, Discard, Cancel };
enum class FileKind { Rtf, Text };

class MainWindow final : public QMainWindow {
 public:
  // Settings default to the user's (organisation "scrivora", application "scrivpad").
  explicit MainWindow(std::unique_ptr<QSettings> settings = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  Automation& control() { return control_; }
  qtui::BoxView* view() { return view_; }
  WordsPanel* words() { return words_; }
  QSettings& settings() { return *settings_; }
  RecentFiles& recent() { return *recent_; }

  // Opens a document as RTF for .rtf files and as text otherwise (a name that does not
  // exist yet starts an empty document of that name); false when it cannot be read.
  bool open_document(const QString& path);
  // Loads a word list into the words panel and remembers it for the next start.
  void load_words(const QString& path);
  // The word list and the arrange switch of the last run, unless words came otherwise.
  void restore_words();
  // Types `text` into the view key by key, as a user would ('\n' is Enter).
  void type_text(const QString& text);
  void show_message(const QString& message);

  // The document's file (empty while untitled) and whether it has unsaved changes.
  const QString& document_path() const { return document_; }
  bool modified() const { return modified_; }
  FileKind file_kind() const;

  // The file commands, as the menus run them. Each returns false when it did not happen
  // (cancelled or failed).
  bool save();
  bool save_as();
  bool new_document();
  bool open();

  // What the window asks and reports, replaceable (tests answer for the user).
  std::function<SaveAnswer(const QString& name)> ask_save;
  // Whether to go on with a command that makes the document plain; `setting` is the key
  // under which "do not ask again" is kept.
  std::function<bool(const QString& text, const QString& setting)> confirm_plain;
  std::function<void(const QString& text)> report_error;
  // Runs a file dialog modally; true when a file was accepted.
  std::function<bool(QFileDialog& dialog)> run_file_dialog;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place_control();
  void bind(container::PlacedControl& placed);
  void unbind();
  void build_menus();
  void build_edit_menu();
  void build_docks();
  void restore_layout();
  void on_event(ole::DISPID id, std::span<ole::VARIANT> args);
  void schedule_status();
  void update_status();
  // Calls a method by name; a failure shows in the status bar.
  void run(std::u16string_view method, std::vector<ole::Variant> args = {});
  ole::LONG file_type() const;
  void set_file_kind(FileKind kind);

  // Asks Save / Discard / Cancel when there are unsaved changes; true to go on.
  bool maybe_save();
  bool write_document(const QString& path, FileKind kind);
  void set_document(const QString& path);
  void set_modified(bool modified);
  void update_title();
  QString display_name() const;

  void undo();
  void redo();
  void box_history_step(void (richtext::RichTextBox::*step)());
  void update_edit_actions();
  void show_context_menu(const QPoint& at);
  bool restore_rtf(const std::u16string& rtf, std::int32_t caret);
  void replace_all();
  void set_font();
  bool confirm(const QString& text, const QString& setting);

  void print_selection();
  void print_selection_to_pdf();
  void go_to();
  void open_form();
  void save_form();

  std::unique_ptr<QSettings> settings_;
  ControlHost host_;
  std::u16string control_name_ = u"Scrivora1";
  ole::ComPtr<ole::IUnknown> object_;
  Automation control_;
  std::unique_ptr<EventConnection> events_;
  qtui::BoxView* view_ = nullptr;
  EventLog* log_ = nullptr;
  PropertyBrowser* properties_ = nullptr;
  WordsPanel* words_ = nullptr;
  FindBar* find_ = nullptr;
  QDockWidget* words_dock_ = nullptr;
  QDockWidget* properties_dock_ = nullptr;
  QDockWidget* events_dock_ = nullptr;
  QLabel* position_ = nullptr;
  QAction* text_format_ = nullptr;
  QAction* rtf_format_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QAction* cut_ = nullptr;
  QAction* copy_ = nullptr;
  QAction* paste_ = nullptr;
  QAction* select_all_ = nullptr;
  std::unique_ptr<RecentFiles> recent_;
  bool status_pending_ = false;
  QString document_;
  bool modified_ = false;
  WholeDocumentUndo history_;
  // Set while the editor's own undo or redo runs, whose changes keep the redo side.
  bool history_command_ = false;
  bool forwarding_key_ = false;
};

}  // namespace scrivpad
