// The words panel: arrangeable words added one by one (with their styles and colour) or
// from a word list file, shown in a table, the ArrangeWords switch and the three switches
// of _ScrivoraArrange (whole words, formatting of the word only, case as typed), which a
// code editor wants and which are on here unless the user turned them off (remembered in
// the settings under "words/"). Every word goes to the control through AddArrangableWord.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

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
  // Reads ArrangeWords and the switches back from the control.
  void refresh();

  // The switches of _ScrivoraArrange, by property name: the check box, its settings key.
  struct Switch {
    const char16_t* property;
    const char* label;
    const char* setting;  // under "words/"
    QCheckBox* box = nullptr;
  };
  // Sets one switch on the control and remembers it.
  void set_switch(const char16_t* property, bool on);
  const std::vector<Switch>& switches() const { return switches_; }

  std::function<void(const QString& message)> on_message;
  // A list file was read (its words are added).
  std::function<void(const QString& path)> on_list_loaded;

 private:
  void add_from_fields();
  void pick_colour();
  void show_colour();

  Automation control_;
  Automation arrange_switches_;  // the control's _ScrivoraArrange, when it has one
  QLineEdit* word_ = nullptr;
  QCheckBox* bold_ = nullptr;
  QCheckBox* italic_ = nullptr;
  QCheckBox* underline_ = nullptr;
  QCheckBox* strike_ = nullptr;
  QPushButton* colour_ = nullptr;
  QCheckBox* arrange_ = nullptr;
  std::vector<Switch> switches_;
  QTableWidget* table_ = nullptr;
  ole::LONG colour_value_ = 0x7F0000;  // dark blue, 0x00BBGGRR
};

}  // namespace scrivpad
