// Building widgets from a form's live controls and keeping the two in step.
#include "platform/qt/form_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <functional>

#include "platform/qt/form_image.h"
#include "platform/qt/ole_color.h"

namespace qtui {
namespace {

// Shows a ui::Form as a modal Qt dialog and keeps its widgets and controls in step. The
// constructor designs the window, creates and connects the widgets, sets the tab order and copies
// the controls' state into the widgets. Clicks and mouse moves run the form's members through
// handle, which then closes the dialog if the form is no longer loaded, or else refreshes the
// widgets. Typed text goes straight into the control's caption. in_refresh_ keeps programmatic
// changes from coming back as user input, and finished_ stops further actions once the dialog is
// closing.
QString to_qstring(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

std::u16string to_u16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

QFont to_qfont(const ui::FontSpec& described) {
  QFont font(to_qstring(described.name));
  font.setPointSizeF(described.size_points);
  font.setBold(described.bold);
  font.setItalic(described.italic);
  font.setUnderline(described.underline);
  font.setStrikeOut(described.strikethrough);
  return font;
}

// The position is relative to the parent widget, which is the frame for a control inside one and
// the dialog otherwise.
QRect geometry_of(const ui::Control& c) {
  return QRect(FormDialog::to_pixels(c.left), FormDialog::to_pixels(c.top),
               FormDialog::to_pixels(c.width), FormDialog::to_pixels(c.height));
}

Qt::Alignment label_alignment(ui::Alignment a) {
  constexpr std::array<std::pair<ui::Alignment, Qt::AlignmentFlag>, 3> table{{
      {ui::Alignment::Left, Qt::AlignLeft},
      {ui::Alignment::Right, Qt::AlignRight},
      {ui::Alignment::Center, Qt::AlignHCenter},
  }};
  for (const auto& [from, to] : table)
    if (from == a) return to | Qt::AlignTop;
  // An alignment that the table doesn't list falls back to top left.
  return Qt::AlignLeft | Qt::AlignTop;
}

QWidget* make_label(const ui::Control& c, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Plain text keeps Qt from rendering a caption that looks like markup as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(label_alignment(c.alignment));
  return label;
}

QWidget* make_text_box(const ui::Control& c, QWidget* parent) {
  if (c.multi_line) {
    auto* edit = new QPlainTextEdit(parent);
    // Tab moves on to the next control instead of entering a tab character.
    edit->setTabChangesFocus(true);
    edit->setReadOnly(c.locked);
    const bool vertical =
        c.scroll_bars == ui::ScrollBars::Vertical || c.scroll_bars == ui::ScrollBars::Both;
    const bool horizontal =
        c.scroll_bars == ui::ScrollBars::Horizontal || c.scroll_bars == ui::ScrollBars::Both;
    edit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Lines run on unwrapped when there is a horizontal bar to scroll them with; otherwise they
    // wrap at the widget's width. Both bars are either permanently shown or permanently hidden, so
    // the text area doesn't change size as text is entered.
    edit->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    return edit;
  }
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(c.locked);
  return edit;
}

QWidget* make_list(const ui::Control&, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

QWidget* make_check_box(const ui::Control&, QWidget* parent) {
  return new QCheckBox(parent);
}

QWidget* make_frame(const ui::Control&, QWidget* parent) {
  return new QGroupBox(parent);
}

QWidget* make_button(const ui::Control& c, QWidget* parent) {
  auto* button = new QPushButton(parent);
  // Enter presses only a button flagged as the default, never the focused one by itself.
  button->setAutoDefault(false);
  button->setDefault(c.default_button);
  return button;
}

QWidget* make_picture(const ui::Control& c, QWidget* parent) {
  auto* picture = new QLabel(parent);
  if (c.picture) picture->setPixmap(to_pixmap(*c.picture));
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return picture;
}

using Factory = QWidget* (*)(const ui::Control&, QWidget*);
// create looks a control's kind up here; a kind without an entry gets no widget. A new kind needs
// its factory here and, if it has state to show or signals to follow, a branch in refresh_entry
// and connect_signals.
constexpr std::array<std::pair<ui::ControlKind, Factory>, 7> Factories{{
    {ui::ControlKind::Label, make_label},
    {ui::ControlKind::TextBox, make_text_box},
    {ui::ControlKind::ListBox, make_list},
    {ui::ControlKind::CheckBox, make_check_box},
    {ui::ControlKind::Frame, make_frame},
    {ui::ControlKind::CommandButton, make_button},
    {ui::ControlKind::Picture, make_picture},
}};

// System colours resolve against the dialog's palette, which follows the desktop.
void set_colours(QWidget* w, const ui::Control& c, const QPalette& system) {
  // Starting from the widget's own palette keeps the roles that aren't set below.
  QPalette palette = w->palette();
  const QColor fore = to_qcolor(c.fore_color, system);
  const QColor back = to_qcolor(c.back_color, system);
  // Widgets draw their text with different roles: labels and check boxes use WindowText, buttons
  // ButtonText, and edits and lists Text.
  palette.setColor(QPalette::WindowText, fore);
  palette.setColor(QPalette::ButtonText, fore);
  palette.setColor(QPalette::Text, fore);
  if (c.kind == ui::ControlKind::TextBox) palette.setColor(QPalette::Base, back);
  if (c.kind == ui::ControlKind::Label) {
    palette.setColor(QPalette::Window, back);
    // A label paints its Window colour only when it fills its background, so a transparent one
    // lets its parent show through.
    w->setAutoFillBackground(!c.transparent);
  }
  w->setPalette(palette);
}

// The caption of the label that names a control for a screen reader: the nearest label in
// the same container that ends just left of it on the same row or just above it (within
// eight pixels). A list right under a text box (a text box with its list of choices) is
// named as that text box is. Empty when no label sits there.
QString describing_label(const ui::Form& form, const ui::Control& c, int depth = 0) {
  constexpr int Near = 120, Overlap = 60;  // twips
  const ui::Control* best = nullptr;
  int best_gap = 0;
  for (const ui::Control& l : form.controls()) {
    const bool label = l.kind == ui::ControlKind::Label && !l.caption.empty();
    // For a list, text boxes compete with labels. The depth test and the kind test both end this
    // after one step, since the second call is for a text box and looks at labels alone.
    const bool field =
        depth == 0 && c.kind == ui::ControlKind::ListBox && l.kind == ui::ControlKind::TextBox;
    if (&l == &c || l.container != c.container || !(label || field)) continue;
    const bool rows_overlap = l.top < c.top + c.height && c.top < l.top + l.height;
    const bool columns_overlap = l.left < c.left + c.width && c.left < l.left + l.width;
    // A negative gap means overlap, of which up to 60 twips is tolerated. A label from 0 to 1000
    // beside a control at 960 has a left gap of -40, which counts as a distance of 40.
    const int left_gap = c.left - (l.left + l.width), top_gap = c.top - (l.top + l.height);
    // Starts just out of range, so a candidate that is neither beside nor above the control is
    // dropped below.
    int gap = Near + 1;
    if (rows_overlap && left_gap >= -Overlap) gap = std::abs(left_gap);
    if (columns_overlap && top_gap >= -Overlap) gap = std::min(gap, std::abs(top_gap));
    // On equal distances the control that comes first in the form wins.
    if (gap > Near || (best && gap >= best_gap)) continue;
    best = &l;
    best_gap = gap;
  }
  if (!best) return {};
  if (best->kind == ui::ControlKind::TextBox) return describing_label(form, *best, depth + 1);
  QString caption = to_qstring(best->caption);
  // Drops the mnemonic mark but keeps one ampersand of a doubled pair: "&Name" becomes "Name" and
  // "A && B" becomes "A & B".
  caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return caption.trimmed();
}

void set_cursor(QWidget* w, const ui::Control& c) {
  if (c.mouse_pointer == ui::MousePointer::Custom && c.mouse_icon) {
    w->setCursor(to_cursor(*c.mouse_icon));
  } else if (c.mouse_pointer == ui::MousePointer::Hand) {
    w->setCursor(Qt::PointingHandCursor);
  } else {
    // Also taken for a custom pointer that has no icon; the widget then shows its parent's cursor.
    w->unsetCursor();
  }
}

}  // namespace

// The order matters: the tab order needs the widgets that build creates, and refresh fills in the
// state that the factories leave out. Mouse tracking delivers moves over the bare surface with no
// button held.
FormDialog::FormDialog(ui::Form& form, QWidget* parent) : QDialog(parent), form_(form) {
  setMouseTracking(true);
  apply_window_design();
  build();
  apply_tab_order();
  refresh();
}

void FormDialog::apply_window_design() {
  setWindowTitle(to_qstring(form_.caption));
  Qt::WindowFlags flags = Qt::Dialog;
  if (!form_.control_box) {
    // A title bar with no system menu and no close, minimise or maximise button.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  } else {
    // The minimise and maximise buttons are considered only with a control box.
    flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form_.min_button) flags |= Qt::WindowMinimizeButtonHint;
    if (form_.max_button) flags |= Qt::WindowMaximizeButtonHint;
  }
  // Changing the flags of a visible window hides it, so this belongs before run shows the dialog.
  setWindowFlags(flags);
  setFont(to_qfont(form_.font));
  if (form_.icon) setWindowIcon(QIcon(to_pixmap(*form_.icon)));
  const QSize client(to_pixels(form_.client_width), to_pixels(form_.client_height));
  if (form_.border_style == ui::BorderStyle::Sizable) {
    resize(client);
  } else {
    setFixedSize(client);
  }
  if (form_.start_position == ui::StartPosition::CenterScreen) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // Centres the client area within the space that the desktop leaves free: a client of 400 by
      // 300 starts 200 left of and 150 above the centre.
      move(area.center() - QPoint(client.width() / 2, client.height() / 2));
    }
  }
}

QWidget* FormDialog::create(const ui::Control& control, QWidget* parent) {
  for (const auto& [kind, factory] : Factories) {
    if (kind != control.kind) continue;
    QWidget* w = factory(control, parent);
    w->setObjectName(QString::fromStdString(control.name));
    w->setGeometry(geometry_of(control));
    w->setMouseTracking(true);
    // The dialog sees the widget's mouse events in eventFilter, and tracking above makes moves
    // arrive without a pressed button. The parent passed to the factory owns the widget.
    w->installEventFilter(this);
    if (!control.takes_focus()) w->setFocusPolicy(Qt::NoFocus);
    return w;
  }
  return nullptr;
}

void FormDialog::build() {
  // Frames first, so the controls they hold have their parent at hand.
  std::map<std::string, QWidget*, std::less<>> frames;
  // A container for which no frame has been made yet leaves the control directly on the dialog.
  // The entry starts with no items, so the first refresh fills any list that has some.
  auto add = [&](const ui::Control& c) {
    QWidget* parent = this;
    if (!c.container.empty()) {
      if (auto it = frames.find(c.container); it != frames.end()) parent = it->second;
    }
    if (QWidget* w = create(c, parent)) {
      entries_.push_back({c.name, c.kind, w, {}});
      if (c.kind == ui::ControlKind::Frame) frames.emplace(c.name, w);
    }
  };
  for (const ui::Control& c : form_.controls())
    if (c.kind == ui::ControlKind::Frame) add(c);
  for (const ui::Control& c : form_.controls())
    if (c.kind != ui::ControlKind::Frame) add(c);
  for (Entry& e : entries_) connect_signals(e);
  // Buttons, check boxes and frames are named by their captions; text boxes, lists and
  // pictures by the label beside them, else by the control's name.
  for (const ui::Control& c : form_.controls()) {
    QWidget* w = widget(c.name);
    if (!w || (c.kind != ui::ControlKind::TextBox && c.kind != ui::ControlKind::ListBox &&
               c.kind != ui::ControlKind::Picture))
      continue;
    const QString label = describing_label(form_, c);
    w->setAccessibleName(label.isEmpty() ? QString::fromStdString(c.name) : label);
  }
  // A text box opens scrolled to the line its design names.
  for (const ui::Control& c : form_.controls()) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget(c.name))) {
      edit->setPlainText(to_qstring(c.caption));
      // The scroll position survives the constructor's refresh because refresh_entry leaves
      // matching text alone.
      edit->verticalScrollBar()->setValue(c.scroll_top);
    }
  }
}

void FormDialog::connect_signals(Entry& entry) {
  // The handlers keep a copy of the name and look the control up at each signal, so they hold no
  // reference to the entry or the control.
  const std::string name = entry.name;
  if (auto* list = qobject_cast<QListWidget*>(entry.widget)) {
    connect(list, &QListWidget::currentRowChanged, this, [this, name](int row) {
      // Row -1 means that no row is current, which isn't a choice by the user.
      if (in_refresh_ || row < 0) return;
      handle([&] {
        // The index is stored before the click, so the form's handler already sees the new choice.
        if (ui::Control* c = form_.find(name)) c->list_index = row;
        form_.click(name);
      });
    });
  } else if (auto* check = qobject_cast<QCheckBox*>(entry.widget)) {
    // Unlike toggled, clicked isn't emitted by setChecked, so refresh can't set off this handler.
    connect(check, &QCheckBox::clicked, this, [this, name](bool on) {
      handle([&] {
        if (ui::Control* c = form_.find(name)) c->value = on ? 1 : 0;
        form_.click(name);
      });
    });
  } else if (auto* button = qobject_cast<QPushButton*>(entry.widget)) {
    connect(button, &QPushButton::clicked, this, [this, name] { press(name); });
  } else if (auto* line = qobject_cast<QLineEdit*>(entry.widget)) {
    // textEdited reports the user's edits and not setText, so no refresh guard is needed here.
    connect(line, &QLineEdit::textEdited, this, [this, name](const QString& text) {
      if (ui::Control* c = form_.find(name)) c->caption = to_u16(text);
    });
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(entry.widget)) {
    connect(edit, &QPlainTextEdit::textChanged, this, [this, name, edit] {
      // textChanged also fires for setPlainText, hence the guard; a read-only box doesn't write
      // back to its control.
      if (in_refresh_ || edit->isReadOnly()) return;
      if (ui::Control* c = form_.find(name)) c->caption = to_u16(edit->toPlainText());
    });
  }
}

void FormDialog::apply_tab_order() {
  QWidget* previous = nullptr;
  for (const ui::Control* c : form_.focus_order()) {
    QWidget* w = widget(c->name);
    if (!w) continue;
    // Restores keyboard and click focus for the controls in the form's focus order. One without a
    // widget is skipped and the chain continues from the last widget found.
    w->setFocusPolicy(Qt::StrongFocus);
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

void FormDialog::refresh() {
  in_refresh_ = true;
  for (Entry& e : entries_) {
    if (const ui::Control* c = form_.find(e.name)) refresh_entry(e, *c);
  }
  in_refresh_ = false;
}

void FormDialog::refresh_entry(Entry& entry, const ui::Control& c) {
  QWidget* w = entry.widget;
  // Keeps the setters below from raising the widget's own signals while the control's state is
  // copied in.
  const QSignalBlocker blocker(w);
  w->setFont(c.font ? to_qfont(*c.font) : to_qfont(form_.font));
  set_colours(w, c, palette());
  set_cursor(w, c);
  const QString caption = to_qstring(c.caption);
  if (auto* label = qobject_cast<QLabel*>(w)) {
    // Pictures are QLabels too; setting a text on one would replace its pixmap.
    if (c.kind == ui::ControlKind::Label && label->text() != caption) label->setText(caption);
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    // Writing the text again would move the cursor, and refresh runs after each handled click and
    // mouse move, so equal text is left alone here and in the multi-line box below.
    if (line->text() != caption) line->setText(caption);
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    if (edit->toPlainText() != caption) edit->setPlainText(caption);
  } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
    check->setText(caption);
    check->setChecked(c.value != 0);
  } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
    frame->setTitle(caption);
  } else if (auto* button = qobject_cast<QPushButton*>(w)) {
    button->setText(caption);
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    // Compared with the items last put in, so the list is rebuilt, losing its scroll position and
    // current row, only when they changed.
    if (entry.items != c.items) {
      list->clear();
      for (const std::u16string& item : c.items) list->addItem(to_qstring(item));
      entry.items = c.items;
    }
    // A negative index means nothing is chosen, so both the current row and the highlight are
    // cleared.
    if (c.list_index < 0) {
      list->setCurrentRow(-1);
      list->clearSelection();
    } else if (list->currentRow() != c.list_index) {
      list->setCurrentRow(c.list_index);
    }
  }
}

// Runs one user action against the form. The form may unload itself in the action, so loaded is
// checked before any widget is refreshed; a click that closes the form therefore ends the dialog.
// Once finished, further actions are ignored.
template <class F>
void FormDialog::handle(F&& action) {
  if (finished_) return;
  action();
  if (!form_.loaded()) {
    finish();
    return;
  }
  refresh();
}

void FormDialog::press(const std::string& name) {
  handle([&] { form_.click(name); });
}

void FormDialog::finish() {
  if (finished_) return;
  // Set before done, so that whatever closing triggers, such as closeEvent or reject, finds the
  // dialog finished and doesn't unload the form again.
  finished_ = true;
  done(QDialog::Accepted);
}

void FormDialog::run() {
  setWindowModality(Qt::ApplicationModal);
  show();
  if (QWidget* w = widget(form_.focused())) w->setFocus(Qt::OtherFocusReason);
  // Only while the dialog runs: closing it moves the focus too.
  const auto follow_focus =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus that goes to no widget, or to one that isn't an entry, leaves the form's focused
        // control as it was.
        if (const Entry* e = entry_of(now)) form_.set_focus(e->name);
      });
  // If the form has already closed, exec would show the dialog again and wait.
  if (!finished_) exec();
  disconnect(follow_focus);
}

QWidget* FormDialog::widget(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return e.widget;
  return nullptr;
}

// Matches the control's own widget, not one inside it such as a list's viewport; null finds
// nothing.
const FormDialog::Entry* FormDialog::entry_of(const QObject* object) const {
  for (const Entry& e : entries_)
    if (e.widget == object) return &e;
  return nullptr;
}

bool FormDialog::eventFilter(QObject* watched, QEvent* event) {
  const Entry* e = entry_of(watched);
  if (!e || finished_) return QDialog::eventFilter(watched, event);
  const std::string name = e->name;
  if (event->type() == QEvent::MouseMove) {
    // Hovering runs the form's handler too, so a mouse move can change any control or close the
    // form.
    handle([&] { form_.mouse_move(name); });
  } else if (event->type() == QEvent::MouseButtonRelease &&
             (e->kind == ui::ControlKind::Label || e->kind == ui::ControlKind::Picture)) {
    // Labels and pictures have no clicked signal, so a left release within the widget stands for
    // one; dragging off before releasing cancels it.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton &&
        e->widget->rect().contains(mouse->position().toPoint()))
      handle([&] { form_.click(name); });
  }
  // The event is passed on in every case, so the widget still does its own work with it.
  return QDialog::eventFilter(watched, event);
}

void FormDialog::mouseMoveEvent(QMouseEvent* event) {
  // Moves over a child reach the dialog too when the child ignores them; only the bare
  // surface counts as the form's own.
  if (!childAt(event->position().toPoint())) handle([&] { form_.mouse_move_over_form(); });
  QDialog::mouseMoveEvent(event);
}

void FormDialog::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The first cancel button in form order is pressed. QDialog's own handling would reject the
  // dialog, so Escape doesn't reach it.
  if (key == Qt::Key_Escape) {
    for (const ui::Control& c : form_.controls()) {
      if (c.kind == ui::ControlKind::CommandButton && c.cancel_button) {
        press(c.name);
        return;
      }
    }
    event->accept();  // no cancel button: Escape does nothing
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // A focused command button takes precedence over the default one. Other focused widgets let
    // Enter press the first default button; with none, the key is swallowed.
    if (const Entry* e = entry_of(focusWidget()); e && e->kind == ui::ControlKind::CommandButton) {
      press(e->name);
      return;
    }
    for (const ui::Control& c : form_.controls()) {
      if (c.kind == ui::ControlKind::CommandButton && c.default_button) {
        press(c.name);
        return;
      }
    }
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void FormDialog::closeEvent(QCloseEvent* event) {
  // Closing by the window system unloads the form without running any handler.
  if (!finished_) {
    form_.unload();
    // From here on handle ignores input, so no handler runs on the unloaded form.
    finished_ = true;
  }
  event->accept();
  // QDialog::closeEvent calls reject on a visible dialog; finished_ is set by then, so the form is
  // unloaded once.
  QDialog::closeEvent(event);
}

// Rejecting the dialog by any route unloads the form as closing the window does, without a click
// on a cancel button.
void FormDialog::reject() {
  if (!finished_) {
    form_.unload();
    finished_ = true;
  }
  QDialog::reject();
}

}  // namespace qtui
