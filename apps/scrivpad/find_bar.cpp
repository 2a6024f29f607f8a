// The find bar's widgets.
#include "apps/scrivpad/find_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace scrivpad {

// Builds the search and replace toolbar and translates its state into plain values for the owner.
// Buttons and the Return key run the on_find, on_find_next and on_replace_all callbacks, which are
// tested at the moment of use, so they may be assigned after construction or left empty. The bar
// does no searching itself: a callback's owner reads the texts, find_options and replace_mode.
FindBar::FindBar(QWidget* parent) : QToolBar(QStringLiteral("Find"), parent) {
  setObjectName(QStringLiteral("findBar"));
  addWidget(new QLabel(QStringLiteral(" Find: ")));
  look_for_ = new QLineEdit;
  look_for_->setObjectName(QStringLiteral("lookFor"));
  look_for_->setMaximumWidth(180);
  look_for_->setClearButtonEnabled(true);
  addWidget(look_for_);
  whole_word_ = new QCheckBox(QStringLiteral("Whole word"));
  match_case_ = new QCheckBox(QStringLiteral("Match case"));
  no_highlight_ = new QCheckBox(QStringLiteral("No highlight"));
  addWidget(whole_word_);
  addWidget(match_case_);
  addWidget(no_highlight_);
  addAction(QStringLiteral("Find"), [this] {
    if (on_find) on_find();
  });
  addAction(QStringLiteral("Next"), [this] {
    if (on_find_next) on_find_next();
  });
  addSeparator();
  addWidget(new QLabel(QStringLiteral(" Replace with: ")));
  replace_with_ = new QLineEdit;
  replace_with_->setObjectName(QStringLiteral("replaceWith"));
  replace_with_->setMaximumWidth(160);
  addWidget(replace_with_);
  compare_ = new QComboBox;
  compare_->addItem(QStringLiteral("Binary compare"), 0);
  compare_->addItem(QStringLiteral("Text compare"), 1);
  addWidget(compare_);
  addAction(QStringLiteral("Replace All"), [this] {
    if (on_replace_all) on_replace_all();
  });
  connect(look_for_, &QLineEdit::returnPressed, this, [this] {
    if (on_find) on_find();
  });
  connect(replace_with_, &QLineEdit::returnPressed, this, [this] {
    if (on_replace_all) on_replace_all();
  });
}

QString FindBar::look_for() const {
  return look_for_->text();
}
QString FindBar::replace_with() const {
  return replace_with_->text();
}

// Each box contributes its own bit, so they combine freely: whole word and no highlight give 2 | 8
// = 10, and no box checked gives 0.
ole::LONG FindBar::find_options() const {
  return (whole_word_->isChecked() ? 2 : 0) | (match_case_->isChecked() ? 4 : 0) |
         (no_highlight_->isChecked() ? 8 : 0);
}

// Returns the number stored with the selected item, 0 or 1, so it does not depend on the label or
// the position in the list.
ole::LONG FindBar::replace_mode() const {
  return compare_->currentData().toInt();
}

// The bar is shown first so its field can take the keyboard at once. Selecting the old text lets
// typing replace it.
void FindBar::focus_search() {
  show();
  look_for_->setFocus();
  look_for_->selectAll();
}

void FindBar::focus_replace() {
  show();
  // The search text first when there is none yet, since Replace All needs one.
  QLineEdit* field = look_for_->text().isEmpty() ? look_for_ : replace_with_;
  field->setFocus();
  field->selectAll();
}

}  // namespace scrivpad
