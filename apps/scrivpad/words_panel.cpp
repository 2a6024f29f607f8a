// The panel's widgets and its calls on the control.
#include "apps/scrivpad/words_panel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include "apps/scrivpad/type_info_names.h"
#include "platform/ole/com_error.h"

namespace scrivpad {
namespace {

// Builds the words panel and keeps it in step with the control. Words from the entry fields or a
// list file go through add, which calls the control and then appends a table row. The switches are
// written to the settings and the control, then read back by refresh, so the boxes show what the
// control holds. attach connects a control and must come before words can be added; until then the
// panel can still be used to choose switches.
QColor qcolor_of(ole::LONG c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString settings_key(const char* setting) {
  return QStringLiteral("words/") + QLatin1String(setting);
}

// The code is made unsigned and padded to eight hex digits, so a failure code, negative as an
// HRESULT, prints like 0x80004005 and not with a minus sign.
QString message_of(const ole::ComError& e) {
  const auto& d = e.description();
  return d.empty() ? QStringLiteral("error 0x%1").arg(quint32(e.code()), 8, 16, QLatin1Char('0'))
                   : QString::fromUtf16(d.data(), qsizetype(d.size()));
}

}  // namespace

WordsPanel::WordsPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  arrange_ = new QCheckBox(QStringLiteral("Arrange words"));
  arrange_->setToolTip(QStringLiteral("ArrangeWords: format the words below wherever they occur"));
  layout->addWidget(arrange_);
  // The list is complete before the loop below stores a box in each entry; attach, set_switch and
  // refresh rely on those pointers.
  switches_ = {
      {u"ArrangeWholeWords", "Whole words only", "whole_words"},
      {u"ArrangeWordOnly", "Format the word only", "word_only"},
      {u"ArrangeKeepCase", "Keep the case as typed", "keep_case"},
  };
  const QSettings settings;
  for (Switch& s : switches_) {
    s.box = new QCheckBox(QString::fromLatin1(s.label));
    s.box->setToolTip(QString::fromUtf16(s.property));
    // A switch with no stored value starts checked.
    s.box->setChecked(settings.value(settings_key(s.setting), true).toBool());
    layout->addWidget(s.box);
    // The handler captures the pointer by value. It points to a string literal, so it stays valid
    // for the life of the panel.
    const char16_t* property = s.property;
    // clicked comes from user action and not from setChecked. With toggled, each refresh would
    // call set_switch again, which itself ends in a refresh.
    connect(s.box, &QCheckBox::clicked, this,
            [this, property](bool on) { set_switch(property, on); });
  }

  auto* fields = new QGridLayout;
  word_ = new QLineEdit;
  word_->setPlaceholderText(QStringLiteral("Word"));
  fields->addWidget(word_, 0, 0, 1, 4);
  bold_ = new QCheckBox(QStringLiteral("Bold"));
  italic_ = new QCheckBox(QStringLiteral("Italic"));
  underline_ = new QCheckBox(QStringLiteral("Underline"));
  strike_ = new QCheckBox(QStringLiteral("Strike"));
  bold_->setChecked(true);
  fields->addWidget(bold_, 1, 0);
  fields->addWidget(italic_, 1, 1);
  fields->addWidget(underline_, 1, 2);
  fields->addWidget(strike_, 1, 3);
  colour_ = new QPushButton;
  colour_->setToolTip(QStringLiteral("Colour of the word"));
  auto* add = new QPushButton(QStringLiteral("Add"));
  auto* load = new QPushButton(QStringLiteral("Load list..."));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(colour_);
  buttons->addWidget(add);
  buttons->addWidget(load);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  table_ = new QTableWidget(0, 3);
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("Word"), QStringLiteral("Style"), QStringLiteral("Colour")});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  layout->addWidget(table_, 1);
  // Needs colour_ to exist, and gives the button its first swatch and its text.
  show_colour();

  connect(arrange_, &QCheckBox::clicked, this, [this](bool on) { set_arrange(on); });
  connect(add, &QPushButton::clicked, this, [this] { add_from_fields(); });
  connect(word_, &QLineEdit::returnPressed, this, [this] { add_from_fields(); });
  connect(colour_, &QPushButton::clicked, this, [this] { pick_colour(); });
  connect(load, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load word list"), QString(),
                                     QStringLiteral("Word lists (*.txt);;All files (*)"));
    // The path is empty when the dialog was cancelled.
    if (path.isEmpty()) return;
    const QString message = load_file(path);
    if (on_message) on_message(message);
  });
}

// Switches the panel to another control, or to none when `control` is empty. The table lists words
// added through this panel to the previous control, so it is emptied.
void WordsPanel::attach(Automation control) {
  control_ = std::move(control);
  // Dropped first, so that a new control without the second interface does not leave the panel
  // writing to the old one.
  arrange_switches_ = Automation();
  if (control_)
    if (auto second = interface_by_name(control_.object(), u"_ScrivoraArrange"))
      arrange_switches_ = Automation(std::move(second));
  table_->setRowCount(0);
  // The control starts with the switches off; the editor gives it the user's choice (read
  // first: each write reads every switch back into the boxes).
  std::vector<bool> wanted;
  for (const Switch& s : switches_) wanted.push_back(s.box->isChecked());
  for (std::size_t i = 0; i < switches_.size(); ++i) {
    // Without the second interface the boxes are greyed out but go on showing the user's choice.
    switches_[i].box->setEnabled(bool(arrange_switches_));
    if (arrange_switches_) set_switch(switches_[i].property, wanted[i]);
  }
  refresh();
}

// `property` is matched by its text, and a name not in switches_ is not saved, though it is still
// sent to the control.
void WordsPanel::set_switch(const char16_t* property, bool on) {
  for (const Switch& s : switches_)
    if (std::u16string_view(s.property) == property)
      QSettings().setValue(settings_key(s.setting), on);
  // Comes after the save, so the choice is remembered even when no control can take it.
  if (!arrange_switches_) return;
  try {
    arrange_switches_.put(property, ole::Variant::from_bool(on));
  } catch (const ole::ComError& e) {
    if (on_message) on_message(message_of(e));
  }
  // Runs after a failed write too, which puts the box back to the value the control still has.
  refresh();
}

void WordsPanel::show_colour() {
  QPixmap swatch(16, 16);
  swatch.fill(qcolor_of(colour_value_));
  colour_->setIcon(QIcon(swatch));
  colour_->setText(QStringLiteral("Colour..."));
}

void WordsPanel::pick_colour() {
  const QColor chosen =
      QColorDialog::getColor(qcolor_of(colour_value_), this, QStringLiteral("Word colour"));
  // A cancelled dialog returns an invalid colour, and the current one is kept.
  if (!chosen.isValid()) return;
  // Packed with red in the low byte: red 0, green 0, blue 127 gives 127 << 16 = 0x7F0000, the
  // panel's starting colour.
  colour_value_ = ole::LONG(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
  show_colour();
}

void WordsPanel::add_from_fields() {
  const QString text = word_->text().trimmed();
  if (text.isEmpty()) return;
  ArrangeableWord w;
  // The length is passed explicitly, and the text is copied as UTF-16 units, so a character
  // outside the basic plane counts as two.
  w.word = std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
  w.bold = bold_->isChecked();
  w.italic = italic_->isChecked();
  w.underlined = underline_->isChecked();
  w.strike_thru = strike_->isChecked();
  w.color = colour_value_;
  add(w);
  word_->clear();
}

// Does nothing without a control. The control is called before the table is touched, so a word it
// refuses with a ComError leaves no row behind; load_file catches that error to stop its list.
void WordsPanel::add(const ArrangeableWord& w) {
  if (!control_) return;
  // The arguments go by position: colour stands between bold and italic, and strike-through comes
  // before underline, unlike the order of the check boxes.
  control_.call(u"AddArrangableWord",
                {ole::Variant::from_string(w.word), ole::Variant::from_bool(w.bold),
                 ole::Variant::from_i4(w.color), ole::Variant::from_bool(w.italic),
                 ole::Variant::from_bool(w.strike_thru), ole::Variant::from_bool(w.underlined)});
  const int row = table_->rowCount();
  table_->insertRow(row);
  table_->setItem(
      row, 0, new QTableWidgetItem(QString::fromUtf16(w.word.data(), qsizetype(w.word.size()))));
  const std::u16string letters = style_letters(w);
  table_->setItem(
      row, 1, new QTableWidgetItem(QString::fromUtf16(letters.data(), qsizetype(letters.size()))));
  // Red is in the low byte, so the bytes are written from the lowest up: 0x7F0000 shows as
  // #00007f.
  auto* colour = new QTableWidgetItem(QStringLiteral("#%1%2%3")
                                          .arg(w.color & 0xFF, 2, 16, QLatin1Char('0'))
                                          .arg((w.color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                          .arg((w.color >> 16) & 0xFF, 2, 16, QLatin1Char('0')));
  colour->setForeground(qcolor_of(w.color));
  table_->setItem(row, 2, colour);
}

// Failures to open the file or add a word are returned as text, so callers show one message in
// each case.
QString WordsPanel::load_file(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("Cannot read %1").arg(path);
  const QByteArray bytes = file.readAll();
  // Called once the file has been read, before parsing, so it also runs for a list whose words are
  // later refused.
  if (on_list_loaded) on_list_loaded(path);
  // The view points into `bytes`, which must stay alive during the parse; the result holds its own
  // copies.
  const WordList list = parse_word_list(std::string_view(bytes.constData(), size_t(bytes.size())));
  // The control keeps a bounded table; a failure stops the list there.
  int added = 0;
  try {
    for (const ArrangeableWord& w : list.words) {
      add(w);
      // Counted after add returns, so a refused word is not included in the message.
      ++added;
    }
  } catch (const ole::ComError& e) {
    // Words added before the failure stay in the control and the table.
    return QStringLiteral("Added %1 words, then: %2").arg(added).arg(message_of(e));
  }
  // The path is filled in last, so a "%1" inside a file name is not taken for a placeholder.
  QString message = QStringLiteral("Added %1 words from %2").arg(added).arg(path);
  // Just the first bad line is named, which keeps the message short; the others are in
  // list.errors.
  if (!list.errors.empty())
    message += QStringLiteral(" (skipped line %1: %2)")
                   .arg(list.errors.front().line)
                   .arg(QString::fromStdString(list.errors.front().message));
  return message;
}

void WordsPanel::set_arrange(bool on) {
  if (!control_) return;
  try {
    control_.put(u"ArrangeWords", ole::Variant::from_bool(on));
  } catch (const ole::ComError& e) {
    if (on_message) on_message(message_of(e));
  }
  // As in set_switch, reading back after a failure undoes the tick the user's click already made.
  refresh();
}

// Changes the boxes through setChecked, which does not emit clicked, so nothing is written back to
// the control. If a read throws, the boxes not yet reached keep their state.
void WordsPanel::refresh() {
  if (!control_) return;
  try {
    // Compared with zero because an Automation true is -1, not 1.
    arrange_->setChecked(control_.get(u"ArrangeWords").to_bool() != 0);
    if (arrange_switches_)
      for (const Switch& s : switches_)
        s.box->setChecked(arrange_switches_.get(s.property).to_bool() != 0);
  } catch (const ole::ComError&) {
  }
}

}  // namespace scrivpad
