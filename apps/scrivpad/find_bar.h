// The find bar: a search text with Whole word / Match case / No highlight, Find and
// Find Next, and a replacement with binary or text comparison for Replace All.
#pragma once

#include <QToolBar>
#include <functional>

#include "platform/ole/abi.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace scrivpad {

class FindBar final : public QToolBar {
 public:
  explicit FindBar(QWidget* parent = nullptr);

  QString look_for() const;
  QString replace_with() const;
  // eFind options: WholeWord 2, MatchCase 4, NoHighlight 8, added together.
  ole::LONG find_options() const;
  // eReplace: BynaryCompare 0, TextCompare 1.
  ole::LONG replace_mode() const;
  void focus_search();
  void focus_replace();

  std::function<void()> on_find;
  std::function<void()> on_find_next;
  std::function<void()> on_replace_all;

 private:
  QLineEdit* look_for_ = nullptr;
  QLineEdit* replace_with_ = nullptr;
  QCheckBox* whole_word_ = nullptr;
  QCheckBox* match_case_ = nullptr;
  QCheckBox* no_highlight_ = nullptr;
  QComboBox* compare_ = nullptr;
};

}  // namespace scrivpad
