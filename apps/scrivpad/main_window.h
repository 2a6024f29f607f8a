// scrivpad's main window: the Scrivora control placed on the window's form through the
// container and shown by the box view, menus and keys that call the control's methods by
// name, the find bar, the words panel, the property browser, the event log and a status
// bar with the caret's line and column.
#pragma once

#include <QMainWindow>
#include <memory>
#include <span>

#include "apps/scrivpad/automation.h"
#include "apps/scrivpad/control_host.h"

class QLabel;

namespace qtui {
class BoxView;
}

namespace scrivpad {

class EventLog;
class FindBar;
class PropertyBrowser;
class WordsPanel;

class MainWindow final : public QMainWindow {
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  Automation& control() { return control_; }
  qtui::BoxView* view() { return view_; }
  WordsPanel* words() { return words_; }

  // LoadFile, as RTF for .rtf files and as text otherwise.
  void open_document(const QString& path);
  // Types `text` into the view key by key, as a user would ('\n' is Enter).
  void type_text(const QString& text);
  void show_message(const QString& message);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place_control();
  void bind(container::PlacedControl& placed);
  void unbind();
  void build_menus();
  void build_docks();
  void on_event(ole::DISPID id, std::span<ole::VARIANT> args);
  void schedule_status();
  void update_status();
  // Calls a method by name; a failure shows in the status bar.
  void run(std::u16string_view method, std::vector<ole::Variant> args = {});
  ole::LONG file_type() const;

  void print_selection();
  void print_selection_to_pdf();
  void go_to();
  void open_form();
  void save_form();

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
  QLabel* position_ = nullptr;
  QAction* text_format_ = nullptr;
  bool status_pending_ = false;
  QString document_;
};

}  // namespace scrivpad
