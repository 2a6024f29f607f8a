// The words panel: arrangeable words added one by one (with their styles and colour) or
// from a word list file, shown in a table, and the ArrangeWords switch. Every word goes to
// the control through AddArrangableWord.
#pragma once

#include <QWidget>
#include <functional>

#include "apps/scrivpad/automation.h"
#include "apps/scrivpad/word_list.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace scrivpad {

class WordsPanel final : public QWidget {
 public:
  explicit WordsPanel(QWidget* parent = nullptr);

  void attach(Automation control);
  void add(const ArrangeableWord& word);
  // Adds every word of a list file; returns a message for the status bar.
  QString load_file(const QString& path);
  void set_arrange(bool on);
  // Reads ArrangeWords back from the control.
  void refresh();

  std::function<void(const QString& message)> on_message;
  // A list file was read (its words are added).
  std::function<void(const QString& path)> on_list_loaded;

 private:
  void add_from_fields();
  void pick_colour();
  void show_colour();

  Automation control_;
  QLineEdit* word_ = nullptr;
  QCheckBox* bold_ = nullptr;
  QCheckBox* italic_ = nullptr;
  QCheckBox* underline_ = nullptr;
  QCheckBox* strike_ = nullptr;
  QPushButton* colour_ = nullptr;
  QCheckBox* arrange_ = nullptr;
  QTableWidget* table_ = nullptr;
  ole::LONG colour_value_ = 0x7F0000;  // dark blue, 0x00BBGGRR
};

}  // namespace scrivpad
