// The editor's window and its commands on the control.
#include "apps/scrivpad/main_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "apps/scrivpad/event_log.h"
#include "apps/scrivpad/find_bar.h"
#include "apps/scrivpad/property_browser.h"
#include "apps/scrivpad/recent_files.h"
#include "apps/scrivpad/words_panel.h"
#include "platform/container/child_extender.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/qt/box_view.h"
#include "platform/qt/paged_device_context.h"
#include "platform/ui/ui.h"

namespace scrivpad {
namespace {

// The control's own filter string, for its quiet save (which shows no dialog).
constexpr std::u16string_view DocumentFilter =
    u"Rich Text Format (*.rtf)|*.rtf|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
// on_event acts on these two event ids; the rest go no further than the log.
constexpr ole::DISPID ChangeEvent = 1, SelChangeEvent = 16;
// 1440 twips to the inch at 96 pixels to the inch. A window 1100 pixels wide gives an extent of
// 16500 twips.
constexpr double TwipsPerPixel = 15.0;

// kind_of_filter compares a dialog's chosen filter with these texts, so dialogs that ask for a
// type must offer these same constants.
const QString RtfFilter = QStringLiteral("Rich Text Format (*.rtf)");
const QString TextFilter = QStringLiteral("Plain Text (*.txt)");
const QString AllFilter = QStringLiteral("All Files (*)");

// QString already holds UTF-16, so the code units are copied as they are. The length is passed
// along, so a null character inside the text does not cut it short.
std::u16string to_u16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

// An error without a description reads "failed (error N)", so the status bar always has some text
// to show.
QString message_of(const ole::ComError& e) {
  const auto& d = e.description();
  const QString text =
      d.empty() ? QStringLiteral("failed") : QString::fromUtf16(d.data(), qsizetype(d.size()));
  return QStringLiteral("%1 (error %2)").arg(text).arg(e.number());
}

// Goes by the last extension, in any letter case: "notes.RTF" is Rtf, while "notes.rtf.bak" and a
// bare "notes" are Text.
FileKind kind_of_name(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("rtf"), Qt::CaseInsensitive) == 0
             ? FileKind::Rtf
             : FileKind::Text;
}

// The extension comes without its dot, as QFileDialog::setDefaultSuffix takes it; save_as puts the
// dot in itself when it builds a name.
QString suffix_of(FileKind kind) {
  return kind == FileKind::Rtf ? QStringLiteral("rtf") : QStringLiteral("txt");
}

// The file type a dialog's filter stands for; All Files goes by the name's extension.
FileKind kind_of_filter(const QString& filter, const QString& path) {
  // A named filter wins over the extension: with the RTF filter chosen, "a.txt" is still written
  // as rich text.
  if (filter == RtfFilter) return FileKind::Rtf;
  if (filter == TextFilter) return FileKind::Text;
  return kind_of_name(path);
}

// What a file looked like on disk. The control reports no failure of a save, so the
// editor compares the file before and after: a save that wrote nothing left it as it was
// (the safe writer never leaves a half-written file), and one that wrote replaced it
// with a new file or changed it in place.
struct FileStamp {
  // The defaults stand for a file that is not there.
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
};

// Any failure of stat, not just a missing file, gives the default stamp with exists false.
// write_document then takes a path it cannot look at after the save as not saved.
FileStamp stamp_of(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A different inode shows a file replaced by a new one; size and times show one changed in place.
// The change time is compared too because a program can set the modification time back, while the
// system moves the change time on by itself.
bool same_stamp(const FileStamp& a, const FileStamp& b) {
  auto same_time = [](const timespec& x, const timespec& y) {
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
  };
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         same_time(a.modified, b.modified) && same_time(a.changed, b.changed);
}

// The likely reason a file could not be written, from the system's own checks.
QString why_not_written(const QString& path) {
  // Called after a save has failed. It guesses the reason by asking about permissions again, so it
  // must run before anything changes them.
  const QFileInfo info(path);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  // The folder is asked first: making or replacing a file needs write and search permission there,
  // whatever the file's own mode says.
  if (::access(folder.constData(), W_OK | X_OK) != 0)
    return QStringLiteral("the folder %1: %2").arg(info.absolutePath(), std::strerror(errno));
  const QByteArray file = QFile::encodeName(path);
  if (info.exists() && ::access(file.constData(), W_OK) != 0) return std::strerror(errno);
  // Reached when the permissions look fine, so a full disk is offered as a question and not as a
  // fact.
  return QStringLiteral("the file could not be written (is the disk full?)");
}

// Escape or closing the box counts as Cancel, through the default case, so dismissing the question
// does not discard the document.
SaveAnswer ask_with_box(QWidget* parent, const QString& name) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("scrivpad"),
                  QStringLiteral("Save the changes to \"%1\" before closing it?").arg(name),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
  box.setInformativeText(QStringLiteral("Your changes are lost if you do not save them."));
  box.setDefaultButton(QMessageBox::Save);
  switch (box.exec()) {
    case QMessageBox::Save:
      return SaveAnswer::Save;
    case QMessageBox::Discard:
      return SaveAnswer::Discard;
    default:
      return SaveAnswer::Cancel;
  }
}

// The keys of the edit commands, which the box handles itself (raising its key events)
// when the view has the focus.
enum class EditKey { None, Undo, Redo, Other };

// Sorts a key press for eventFilter. Undo and Redo need a choice between two histories; the others
// just have to reach the box.
EditKey edit_key_of(const QKeyEvent* key) {
  if (key->matches(QKeySequence::Undo)) return EditKey::Undo;
  // The platform's standard Redo may be just one of Ctrl+Y and Ctrl+Shift+Z. Both are accepted
  // here, matching the two shortcuts that build_edit_menu gives the Redo action.
  if (key->matches(QKeySequence::Redo) ||
      key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) ||
      key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z))
    return EditKey::Redo;
  for (auto k :
       {QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll})
    if (key->matches(k)) return EditKey::Other;
  return EditKey::None;
}

// The device context handle of a print target, for as long as the call needs it.
class RegisteredContext {
 public:
  // Members are initialised in the order they are declared, so dc_ already owns the context when
  // its pointer is registered. Swapping the two declarations would register a pointer read from an
  // uninitialised dc_.
  explicit RegisteredContext(std::unique_ptr<qtui::PagedDeviceContext> dc)
      : dc_(std::move(dc)), hdc_(ui::register_device_context(dc_.get())) {}
  // The destructor body runs before the members are destroyed, so the handle is withdrawn while
  // the context behind it still exists.
  ~RegisteredContext() { ui::unregister_device_context(hdc_); }
  ole::HDC hdc() const { return hdc_; }

 private:
  std::unique_ptr<qtui::PagedDeviceContext> dc_;
  ole::HDC hdc_;
};

}  // namespace

// The order of the steps matters. The menus take toggle actions from the find bar and the docks,
// and placing the control attaches the panels and updates the edit actions, so both must exist by
// then. An ole::ComError from place_control leaves the constructor, and main reports it.
MainWindow::MainWindow(std::unique_ptr<QSettings> settings, QWidget* parent)
    : QMainWindow(parent), settings_(std::move(settings)) {
  // Settled before anything else, since build_menus hands the settings to RecentFiles and
  // restore_layout reads them.
  if (!settings_)
    settings_ = std::make_unique<QSettings>(QStringLiteral("scrivora"), QStringLiteral("scrivpad"));
  // Save questions, plain-text warnings, error reports and the Open and Save As dialogs go through
  // these four function objects. Assigning another one gives a different answer without showing a
  // modal box.
  ask_save = [this](const QString& name) { return ask_with_box(this, name); };
  confirm_plain = [this](const QString& text, const QString& setting) {
    return confirm(text, setting);
  };
  report_error = [this](const QString& text) {
    QMessageBox::warning(this, QStringLiteral("scrivpad"), text);
  };
  run_file_dialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };

  // The default size; restore_layout replaces it later if a geometry was stored.
  resize(1100, 720);
  position_ = new QLabel;
  position_->setMinimumWidth(140);
  statusBar()->addPermanentWidget(position_);
  find_ = new FindBar(this);
  addToolBar(Qt::TopToolBarArea, find_);
  build_docks();
  build_menus();
  place_control();
  restore_layout();
  update_title();
  // run shows an error in the status bar instead of throwing, so the focus moves to the document
  // either way and the next key typed goes there.
  find_->on_find = [this] {
    run(u"Find", {ole::Variant::from_string(to_u16(find_->look_for())),
                  ole::Variant::from_i4(find_->find_options())});
    view_->setFocus();
  };
  // Edit > Find Next calls the same method but leaves the focus where it is.
  find_->on_find_next = [this] {
    run(u"FindNext");
    view_->setFocus();
  };
  find_->on_replace_all = [this] { replace_all(); };
}

// Taken apart here, while the panels and members that unbind uses are still alive; the event
// callback also holds this and must be gone before they are.
MainWindow::~MainWindow() {
  unbind();
}

// The panels are created without a parent and get one when they are put into a dock or layout,
// which then owns them.
void MainWindow::build_docks() {
  words_ = new WordsPanel;
  words_->on_message = [this](const QString& m) { show_message(m); };
  // The absolute path is stored, so restore_words finds the list again when the editor is started
  // from another folder.
  words_->on_list_loaded = [this](const QString& path) {
    settings_->setValue(QStringLiteral("words/list"), QFileInfo(path).absoluteFilePath());
  };
  properties_ = new PropertyBrowser;
  properties_->on_error = [this](const QString& m) { show_message(m); };
  auto dock = [this](const QString& title, const QString& name, QWidget* content,
                     Qt::DockWidgetArea area) {
    auto* d = new QDockWidget(title, this);
    // saveState and restoreState know a dock by this name. Renaming it makes a stored layout lose
    // track of the dock.
    d->setObjectName(name);
    d->setWidget(content);
    d->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable |
                   QDockWidget::DockWidgetFloatable);
    addDockWidget(area, d);
    return d;
  };
  words_dock_ =
      dock(QStringLiteral("Words"), QStringLiteral("wordsDock"), words_, Qt::RightDockWidgetArea);
  properties_dock_ = dock(QStringLiteral("Properties"), QStringLiteral("propertiesDock"),
                          properties_, Qt::RightDockWidgetArea);
  // Words and Properties share one place as tabs, so sizing the first sets the width for both.
  tabifyDockWidget(words_dock_, properties_dock_);
  resizeDocks({words_dock_}, {330}, Qt::Horizontal);

  auto* log_box = new QWidget;
  auto* layout = new QVBoxLayout(log_box);
  layout->setContentsMargins(4, 2, 4, 2);
  log_ = new EventLog;
  auto* moves = new QCheckBox(QStringLiteral("Include mouse moves and drag-overs"));
  connect(moves, &QCheckBox::toggled, this, [this](bool on) { log_->set_show_moves(on); });
  layout->addWidget(log_);
  layout->addWidget(moves);
  events_dock_ = dock(QStringLiteral("Events"), QStringLiteral("eventsDock"), log_box,
                      Qt::BottomDockWidgetArea);
  resizeDocks({events_dock_}, {150}, Qt::Vertical);
  // The control's inner workings are for developers: shown when asked for in View.
  properties_dock_->hide();
  events_dock_->hide();
  // tabifyDockWidget puts the second dock on top of the first, so Words is brought to the front.
  words_dock_->raise();
}

// Runs after build_docks, so a stored state overrides the defaults set there: an Events dock left
// open last time is shown again. On a first run both values are empty and the defaults stay.
void MainWindow::restore_layout() {
  restoreGeometry(settings_->value(QStringLiteral("window/geometry")).toByteArray());
  restoreState(settings_->value(QStringLiteral("window/state")).toByteArray());
}

void MainWindow::build_menus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&New"), QKeySequence::New, this, [this] { new_document(); });
  file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] { open(); });
  QMenu* recent = file->addMenu(QStringLiteral("Open &Recent"));
  recent_ = std::make_unique<RecentFiles>(*settings_, recent);
  recent_->on_open = [this](const QString& path) {
    // Asked before maybe_save, so a stale entry costs no question about unsaved changes.
    // open_document would take a missing name as a new empty document, so the entry must be
    // stopped here.
    if (!QFileInfo::exists(path)) {
      recent_->remove(path);
      report_error(QStringLiteral("%1 is no longer there.").arg(path));
      return;
    }
    if (maybe_save()) open_document(path);
  };
  file->addAction(QStringLiteral("&Save"), QKeySequence::Save, this, [this] { save(); });
  // Not every desktop binds Save As to a key; Ctrl+Shift+S is the one people expect.
  file->addAction(QStringLiteral("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                  this, [this] { save_as(); });
  QMenu* type = file->addMenu(QStringLiteral("File &Type"));
  // An action group is exclusive by default: checking one type unchecks the other. set_file_kind
  // relies on this and just checks the wanted one.
  auto* types = new QActionGroup(this);
  rtf_format_ = type->addAction(QStringLiteral("Rich Text Format"));
  text_format_ = type->addAction(QStringLiteral("Plain Text"));
  for (QAction* a : {rtf_format_, text_format_}) {
    a->setCheckable(true);
    types->addAction(a);
  }
  rtf_format_->setChecked(true);
  file->addSeparator();
  file->addAction(QStringLiteral("&Print Selection..."), QKeySequence::Print, this,
                  [this] { print_selection(); });
  file->addAction(QStringLiteral("Print Selection to P&DF..."), this,
                  [this] { print_selection_to_pdf(); });
  file->addSeparator();
  file->addAction(QStringLiteral("Open &Form File..."), this, [this] { open_form(); });
  file->addAction(QStringLiteral("Save Form &File..."), this, [this] { save_form(); });
  file->addSeparator();
  // close goes through closeEvent, so quitting from the menu asks about unsaved changes and stores
  // the layout just as closing the window does.
  file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, [this] { close(); });

  build_edit_menu();

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->addAction(find_->toggleViewAction());
  view->addAction(words_dock_->toggleViewAction());
  view->addAction(properties_dock_->toggleViewAction());
  view->addAction(events_dock_->toggleViewAction());

  QMenu* format = menuBar()->addMenu(QStringLiteral("F&ormat"));
  format->addAction(QStringLiteral("&Font..."), this, [this] { set_font(); });
  QAction* arrange = format->addAction(QStringLiteral("&Arrange Words"));
  arrange->setCheckable(true);
  connect(arrange, &QAction::toggled, this, [this](bool on) { words_->set_arrange(on); });
  // ArrangeWords can change without this menu, through the Words panel for one, so the tick is
  // read from the control each time the menu opens.
  connect(format, &QMenu::aboutToShow, this, [this, arrange] {
    // Without the blocker, setChecked would emit toggled and write the value just read back
    // through set_arrange.
    const QSignalBlocker block(arrange);
    try {
      arrange->setChecked(control_.get(u"ArrangeWords").to_bool() != 0);
    } catch (const ole::ComError&) {
    }
  });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&About Scrivora..."), this, [this] { run(u"ShowAboutBox"); });
}

void MainWindow::build_edit_menu() {
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  // Undo and Redo go to the window's own methods, which choose between the editor's history and
  // the box's.
  undo_ = edit->addAction(QStringLiteral("&Undo"), QKeySequence::Undo, this, [this] { undo(); });
  redo_ = edit->addAction(QStringLiteral("&Redo"), this, [this] { redo(); });
  redo_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  edit->addSeparator();
  // Makes a menu slot out of a box method. view_ is looked up when the slot runs, not when it is
  // made: the menus are built before any control exists, and open_form puts another view in its
  // place. The method acts on the box directly, so the view and the status are brought up to date
  // by hand.
  auto box_command = [this](void (richtext::RichTextBox::*command)()) {
    return [this, command] {
      if (!view_) return;
      (view_->box().*command)();
      view_->sync();
      update_status();
    };
  };
  cut_ = edit->addAction(QStringLiteral("Cu&t"), QKeySequence::Cut, this,
                         box_command(&richtext::RichTextBox::cut));
  copy_ = edit->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this,
                          box_command(&richtext::RichTextBox::copy));
  paste_ = edit->addAction(QStringLiteral("&Paste"), QKeySequence::Paste, this,
                           box_command(&richtext::RichTextBox::paste));
  select_all_ =
      edit->addAction(QStringLiteral("Select &All"), QKeySequence::SelectAll, this, [this] {
        if (!view_) return;
        auto& box = view_->box();
        // The first move drops any selection and sets the anchor at 0; the second extends from
        // there. With 12 characters the selection runs from 0 to 12 and the caret ends up at 12.
        box.move_caret(0, richtext::RichTextBox::Extend::No);
        box.move_caret(std::int32_t(box.Text().size()), richtext::RichTextBox::Extend::Yes);
        view_->sync();
        update_status();
      });
  edit->addSeparator();
  edit->addAction(QStringLiteral("&Find..."), QKeySequence::Find, this,
                  [this] { find_->focus_search(); });
  edit->addAction(QStringLiteral("Find &Next"), QKeySequence(Qt::Key_F3), this,
                  [this] { run(u"FindNext"); });
  edit->addAction(QStringLiteral("R&eplace..."), QKeySequence(Qt::CTRL | Qt::Key_H), this,
                  [this] { find_->focus_replace(); });
  edit->addSeparator();
  edit->addAction(QStringLiteral("&Go to Line:Column..."), QKeySequence(Qt::CTRL | Qt::Key_G), this,
                  [this] { go_to(); });
  // The status is updated late, from a timer, so the states are worked out again just before the
  // menu shows them.
  connect(edit, &QMenu::aboutToShow, this, [this] { update_edit_actions(); });
}

// A disabled action loses its shortcut too, so these states also decide which edit keys work
// outside the view. In a locked box everything that changes the text is off, while Copy needs just
// a selection.
void MainWindow::update_edit_actions() {
  if (!view_) return;
  auto& box = view_->box();
  const bool editable = !box.Locked();
  const bool selected = box.SelLength() > 0;
  // Either history is enough: the box keeps its own steps, and the editor's history holds the
  // commands that rewrote the whole document.
  undo_->setEnabled(editable && (box.can_undo() || history_.has_undo()));
  redo_->setEnabled(editable && (box.can_redo() || history_.has_redo()));
  cut_->setEnabled(editable && selected);
  copy_->setEnabled(selected);
  paste_->setEnabled(editable);
}

// The menu borrows the Edit menu's actions and does not own them, so they outlive it. The states
// are refreshed first because Edit may not have been opened since the last change.
void MainWindow::show_context_menu(const QPoint& at) {
  update_edit_actions();
  QMenu menu(this);
  menu.addActions({undo_, redo_});
  menu.addSeparator();
  menu.addActions({cut_, copy_, paste_});
  menu.addSeparator();
  menu.addAction(select_all_);
  menu.exec(at);
}

void MainWindow::place_control() {
  // No view exists yet, so the size is taken from the whole window; resizeEvent later uses the
  // view's own size.
  const container::Extent extent{float(width() * TwipsPerPixel), float(height() * TwipsPerPixel)};
  bind(host_.form().place(control_name_, ScrivoraProgId, extent));
}

// Ties the window to one placed control. A control placed earlier must have been released with
// unbind first, because view_ is simply overwritten here.
void MainWindow::bind(container::PlacedControl& placed) {
  // object_ holds a reference of the window's own, which open_form relies on to keep a control
  // alive while its view is being removed.
  object_ = placed.object;
  control_ = Automation(placed.dispatch());
  events_ = std::make_unique<EventConnection>(
      object_.get(), [this](ole::DISPID id, std::span<ole::VARIANT> args) { on_event(id, args); });
  // The view draws the box itself and the edit commands call it directly, so a control that gives
  // no access to it cannot be used. The throw comes before a view is made.
  if (!ControlHost::shows_box(object_.get()))
    throw ole::ComError(ole::E_NOINTERFACE, u"The control gives the view no access to its box");
  view_ = new qtui::BoxView(ControlHost::window_of(object_.get()));
  // Keys arrive at the view and context menus at its viewport, so the filter is installed on both;
  // eventFilter tells them apart by the watched object.
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  setCentralWidget(view_);
  log_->attach(object_.get());
  properties_->attach(control_);
  words_->attach(control_);
  // Recorded steps belong to the previous control's document and would put its text into this one.
  history_.clear();
  view_->setFocus();
  update_status();
}

// Undoes bind in an order that leaves nothing pointing at a dead part. Events stop first, so no
// callback runs while the rest is taken down. object_ is left in place until bind overwrites it.
void MainWindow::unbind() {
  events_.reset();
  // takeCentralWidget gives the ownership back, so the view is deleted by hand. Clearing view_
  // matters as well: eventFilter, the edit commands and resizeEvent all test it.
  if (view_) {
    // The view goes before the control it draws.
    delete takeCentralWidget();
    view_ = nullptr;
  }
  // An empty Automation detaches the panels from the control before the window lets go of its own.
  properties_->attach(Automation());
  words_->attach(Automation());
  control_ = Automation();
}

// Returning true means the event is used up and the view does not get it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (view_ && watched == view_->viewport() && event->type() == QEvent::ContextMenu) {
    show_context_menu(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  // The undo key sent again below comes back through this filter. forwarding_key_ lets it through
  // to the view; without the flag it would be sent again without end.
  if (watched != view_ || forwarding_key_) return QMainWindow::eventFilter(watched, event);
  if (event->type() == QEvent::ShortcutOverride) {
    // The edit keys go to the box, as typing does, rather than to the menu's shortcuts.
    if (edit_key_of(static_cast<QKeyEvent*>(event)) != EditKey::None) {
      // Qt offers a shortcut key to the focused widget this way first. Accepting it makes the key
      // arrive as an ordinary KeyPress, which the branch below sees, and the menu's shortcut does
      // not fire.
      event->accept();
      return true;
    }
  } else if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Cut, Copy, Paste and Select All fall through to the view. Undo and Redo are looked at more
    // closely, since the step may belong to the editor's history.
    const EditKey which = edit_key_of(key);
    if (which == EditKey::Undo || which == EditKey::Redo) {
      const auto& doc = view_->box().document();
      const bool ours =
          which == EditKey::Undo ? bool(history_.undo_for(doc)) : bool(history_.redo_for(doc));
      // A step of the editor's own history is a whole-document change, which the window's undo or
      // redo puts back.
      if (ours) {
        which == EditKey::Undo ? undo() : redo();
        return true;
      }
      // The box's own undo or redo, with its key events; it keeps the redo side.
      const std::unique_ptr<QKeyEvent> copy(key->clone());
      // forwarding_key_ lets the copy past this filter, and history_command_ tells on_event that
      // the change comes from undo or redo. sendEvent returns after the key is handled, so both
      // flags cover exactly this one key. The original event is then swallowed, or the step would
      // be taken twice.
      forwarding_key_ = history_command_ = true;
      QApplication::sendEvent(view_, copy.get());
      forwarding_key_ = history_command_ = false;
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::on_event(ole::DISPID id, std::span<ole::VARIANT> args) {
  log_->record(id, args);
  if (id == ChangeEvent) {
    // A fresh edit makes the recorded redo steps invalid, but undo and redo raise Change as well,
    // and dropping the steps then would leave nothing to redo.
    if (!history_command_) history_.forget_redo();
    // Loading and clearing raise Change too, so those callers reset the flag after the control's
    // call and not before it.
    set_modified(true);
  }
  if (id == SelChangeEvent || id == ChangeEvent) schedule_status();
}

void MainWindow::schedule_status() {
  // Events arrive inside the control's own calls; the status is read once they are done.
  if (status_pending_) return;
  // One call can raise many events. The first starts the timer and the others find the flag set,
  // so the status is read once for all of them.
  status_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    status_pending_ = false;
    update_status();
  });
}

// An error is shown in the position label and not thrown, since this runs from timers and after
// nearly every command.
void MainWindow::update_status() {
  if (!control_) return;
  try {
    const ole::LONG line = control_.call(u"GetCursorLine").to_i4();
    const ole::LONG column = control_.call(u"GetCursorColumn").to_i4();
    position_->setText(QStringLiteral("Line %1, Column %2").arg(line).arg(column));
  } catch (const ole::ComError& e) {
    position_->setText(message_of(e));
  }
  // The edit commands follow the selection, so their keys work from any widget.
  update_edit_actions();
}

// Calls a control method and turns a failure into a status message. Nothing is returned, so a
// caller that must know the outcome has to look at the effect, as write_document does with the
// file and replace_all with the text.
void MainWindow::run(std::u16string_view method, std::vector<ole::Variant> args) {
  if (!control_) return;
  try {
    control_.call(method, std::move(args));
  } catch (const ole::ComError& e) {
    show_message(QString::fromUtf16(method.data(), qsizetype(method.size())) +
                 QStringLiteral(": ") + message_of(e));
  }
  // Done after a failure as well, because a method may have changed something before it gave up.
  properties_->refresh();
  update_status();
}

void MainWindow::show_message(const QString& message) {
  // Shown for 8 seconds. The position label is a permanent widget, so the message does not cover
  // it.
  statusBar()->showMessage(message, 8000);
}

ole::LONG MainWindow::file_type() const {
  return file_kind() == FileKind::Text ? 1 : 0;
}

// Before the menus are built there is no action to ask, and the answer is Rtf.
FileKind MainWindow::file_kind() const {
  return text_format_ && text_format_->isChecked() ? FileKind::Text : FileKind::Rtf;
}

void MainWindow::set_file_kind(FileKind kind) {
  (kind == FileKind::Text ? text_format_ : rtf_format_)->setChecked(true);
}

// ---- The document's file and its changes ----

QString MainWindow::display_name() const {
  return document_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(document_).fileName();
}

void MainWindow::update_title() {
  // Both values go into one arg call, so a file name that itself contains "%2" is not filled in
  // again. A changed "notes.rtf" reads "notes.rtf* - scrivpad".
  setWindowTitle(QStringLiteral("%1%2 - scrivpad")
                     .arg(display_name(), modified_ ? QStringLiteral("*") : QString()));
}

void MainWindow::set_modified(bool modified) {
  // Every Change event ends up here, so the title is rewritten just when the flag really switches.
  if (modified_ == modified) return;
  modified_ = modified;
  update_title();
}

void MainWindow::set_document(const QString& path) {
  // An absolute path keeps its meaning if the working folder changes. An empty path stands for an
  // untitled document and empties the Tag as well.
  document_ = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
  // The control's remembered file name lives in its box's Tag, which the container keeps;
  // with it set, the control's quiet save writes to this document.
  if (auto* extender = ControlHost::surface_of(object_.get()))
    extender->set_Tag(to_u16(document_));
  update_title();
}

// True means the caller may drop the document. A save that fails, or a Save As that is cancelled,
// gives false just like Cancel, so the changes stay in the window.
bool MainWindow::maybe_save() {
  if (!modified_) return true;
  switch (ask_save(display_name())) {
    case SaveAnswer::Save:
      return save();
    case SaveAnswer::Discard:
      return true;
    case SaveAnswer::Cancel:
      break;
  }
  return false;
}

bool MainWindow::write_document(const QString& path, FileKind kind) {
  // Taken before the control is asked to save; a later stamp would have nothing to be compared
  // with.
  const FileStamp before = stamp_of(path);
  const ole::LONG type = kind == FileKind::Text ? 1 : 0;
  // Without a surface there is no Tag to carry the file name, so the path goes to SaveFile as an
  // argument instead.
  auto* extender = ControlHost::surface_of(object_.get());
  if (extender) {
    // The control's quiet save: AllowOverwrite True with the file name remembered.
    extender->set_Tag(to_u16(path));
    run(u"ShowSaveFile", {ole::Variant::from_string(DocumentFilter), ole::Variant::from_i4(type),
                          ole::Variant::from_bool(true)});
  } else {
    run(u"SaveFile", {ole::Variant::from_string(to_u16(path)), ole::Variant::from_i4(type)});
  }
  const FileStamp after = stamp_of(path);
  // A path that was missing and now exists counts as saved. One that existed must differ in some
  // part of its stamp; if inode, size and times all match, nothing was written.
  if (!after.exists || (before.exists && same_stamp(before, after))) {
    report_error(QStringLiteral("%1 was not saved: %2.").arg(path, why_not_written(path)));
    // The Tag was pointed at the path that failed, so it goes back to the document still open. The
    // modified flag is left set.
    if (extender) extender->set_Tag(to_u16(document_));
    return false;
  }
  // Type, name and flag move on after the file is known to be written, so a failed Save As leaves
  // the document tied to its old file.
  set_file_kind(kind);
  set_document(path);
  set_modified(false);
  recent_->add(path);
  show_message(QStringLiteral("Saved %1").arg(document_));
  return true;
}

bool MainWindow::save() {
  // An untitled document has no path to write to, so Save becomes Save As and can be cancelled.
  if (document_.isEmpty()) return save_as();
  return write_document(document_, file_kind());
}

bool MainWindow::save_as() {
  QFileDialog dialog(this, QStringLiteral("Save As"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({RtfFilter, TextFilter, AllFilter});
  const FileKind kind = file_kind();
  dialog.selectNameFilter(kind == FileKind::Rtf ? RtfFilter : TextFilter);
  dialog.setDefaultSuffix(suffix_of(kind));
  const QFileInfo current(document_);
  if (!document_.isEmpty()) dialog.setDirectory(current.absolutePath());
  // completeBaseName drops just the last extension: "notes.v2.rtf" gives "notes.v2", and with
  // plain text chosen the name offered is "notes.v2.txt".
  const QString base =
      document_.isEmpty() ? QStringLiteral("Untitled") : current.completeBaseName();
  dialog.selectFile(base + u'.' + suffix_of(kind));
  // Choosing another type changes the extension offered and the one added to a bare name.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    if (filter == AllFilter) {
      // With All Files nothing is added to the name, and kind_of_filter then reads the type from
      // the extension as typed.
      dialog.setDefaultSuffix(QString());
      return;
    }
    const QString suffix = suffix_of(filter == RtfFilter ? FileKind::Rtf : FileKind::Text);
    dialog.setDefaultSuffix(suffix);
    const QStringList typed = dialog.selectedFiles();
    if (typed.isEmpty()) return;
    const QFileInfo name(typed.front());
    const QString old = name.suffix().toLower();
    // Just the editor's two extensions are exchanged. Changing to plain text turns "notes.rtf"
    // into "notes.txt" but leaves "notes.md" alone.
    if (old == QStringLiteral("rtf") || old == QStringLiteral("txt"))
      dialog.selectFile(name.completeBaseName() + u'.' + suffix);
  });
  if (!run_file_dialog(dialog) || dialog.selectedFiles().isEmpty()) return false;
  const QString path = dialog.selectedFiles().front();
  return write_document(path, kind_of_filter(dialog.selectedNameFilter(), path));
}

bool MainWindow::new_document() {
  if (!maybe_save()) return false;
  // Clear can raise Change, which sets the modified flag, so history, name and flag are reset
  // after it.
  run(u"Clear");
  history_.clear();
  set_document(QString());
  set_modified(false);
  return true;
}

bool MainWindow::open() {
  QFileDialog dialog(this, QStringLiteral("Open"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({RtfFilter, TextFilter, AllFilter});
  dialog.selectNameFilter(file_kind() == FileKind::Rtf ? RtfFilter : TextFilter);
  if (!document_.isEmpty()) dialog.setDirectory(QFileInfo(document_).absolutePath());
  if (!run_file_dialog(dialog) || dialog.selectedFiles().isEmpty()) return false;
  const QString path = dialog.selectedFiles().front();
  // Asked after a file has been chosen, so cancelling the dialog brings no question about unsaved
  // changes.
  if (!maybe_save()) return false;
  return open_document(path);
}

// Replaces the document without asking about unsaved changes; callers with a document to lose call
// maybe_save first. False means the old document is still there untouched.
bool MainWindow::open_document(const QString& path) {
  const QFileInfo info(path);
  if (info.exists()) {
    QFile probe(path);
    // run would report a failed load in the status bar alone, and the new name would then be set
    // over the old text. Folders and unreadable files are therefore refused before the control is
    // touched. The probe closes at the end of this block, ahead of the load.
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
      report_error(
          QStringLiteral("Cannot open %1: %2.")
              .arg(path, info.isFile() ? probe.errorString() : QStringLiteral("it is not a file")));
      return false;
    }
  }
  const FileKind kind = kind_of_name(path);
  if (info.exists()) {
    run(u"LoadFile", {ole::Variant::from_string(to_u16(path)),
                      ole::Variant::from_i4(kind == FileKind::Text ? 1 : 0)});
    recent_->add(path);
  } else {
    // A name that is not there yet: an empty document that Save creates.
    run(u"Clear");
  }
  // Steps recorded for the previous document must not be offered for this one.
  history_.clear();
  set_file_kind(kind);
  set_document(path);
  set_modified(false);
  return true;
}

void MainWindow::load_words(const QString& path) {
  show_message(words_->load_file(path));
  // A list given by the caller switches arranging on at once, while restore_words follows the
  // stored choice.
  words_->set_arrange(true);
}

void MainWindow::restore_words() {
  const QString list = settings_->value(QStringLiteral("words/list")).toString();
  // A stored list that has since been deleted is passed over without a message; the arranging
  // switch is restored on its own.
  if (!list.isEmpty() && QFileInfo::exists(list)) show_message(words_->load_file(list));
  if (settings_->value(QStringLiteral("words/arrange"), false).toBool()) words_->set_arrange(true);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!maybe_save()) {
    // Ignoring the event keeps the window open. The layout is stored below, once closing is
    // certain.
    event->ignore();
    return;
  }
  settings_->setValue(QStringLiteral("window/geometry"), saveGeometry());
  settings_->setValue(QStringLiteral("window/state"), saveState());
  // A control that cannot answer must not keep the window from closing; the value stored earlier
  // then stays.
  try {
    if (control_)
      settings_->setValue(QStringLiteral("words/arrange"),
                          control_.get(u"ArrangeWords").to_bool() != 0);
  } catch (const ole::ComError&) {
  }
  event->accept();
}

// ---- Undo and the commands that make the document plain ----

bool MainWindow::restore_rtf(const std::u16string& rtf, std::int32_t caret) {
  // Putting TextRTF raises the same events as an edit, and the flag keeps on_event from dropping
  // the redo steps meanwhile.
  history_command_ = true;
  bool done = true;
  try {
    // The text goes in before the caret, because the position counts in the restored text and may
    // lie beyond the end of the present one.
    control_.put(u"TextRTF", ole::Variant::from_string(rtf));
    control_.put(u"SelStart", ole::Variant::from_i4(caret));
  } catch (const ole::ComError& e) {
    show_message(QStringLiteral("Undo: ") + message_of(e));
    done = false;
  }
  history_command_ = false;
  view_->sync();
  update_status();
  // False tells undo and redo to leave the history alone, so the step can be tried again.
  return done;
}

void MainWindow::undo() {
  if (!view_) return;
  auto& box = view_->box();
  if (auto rtf = history_.undo_for(box.document())) {
    // Read before the restore overwrites it: this text is what a later redo brings back.
    std::u16string replaced = box.TextRTF();
    if (restore_rtf(*rtf, history_.undo_caret()))
      history_.undone(std::move(replaced), box.document());
    update_edit_actions();
    return;
  }
  box_history_step(&richtext::RichTextBox::undo);
}

void MainWindow::redo() {
  if (!view_) return;
  auto& box = view_->box();
  if (auto rtf = history_.redo_for(box.document())) {
    std::u16string replaced = box.TextRTF();
    // The caret stays at the present selection start, while undo uses the position recorded with
    // the command.
    if (restore_rtf(*rtf, box.SelStart())) history_.redone(std::move(replaced), box.document());
    update_edit_actions();
    return;
  }
  box_history_step(&richtext::RichTextBox::redo);
}

// The box's own undo or redo, which the editor's history does not record.
void MainWindow::box_history_step(void (richtext::RichTextBox::*step)()) {
  // Raised around the step because the box reports its own undo as a Change, which would otherwise
  // clear the editor's redo steps.
  history_command_ = true;
  (view_->box().*step)();
  history_command_ = false;
  view_->sync();
  update_status();
}

bool MainWindow::confirm(const QString& text, const QString& setting) {
  const QString key = QStringLiteral("confirm/") + setting;
  // A question not yet silenced has no stored value and counts as on.
  if (!settings_->value(key, true).toBool()) return true;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("scrivpad"), text,
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  box.setInformativeText(QStringLiteral("Edit > Undo brings the formatting back."));
  auto* never = new QCheckBox(QStringLiteral("Do not ask again"));
  box.setCheckBox(never);
  if (box.exec() != QMessageBox::Ok) return false;
  // Stored after OK has been chosen. Ticking the box and then cancelling keeps the question for
  // next time.
  if (never->isChecked()) settings_->setValue(key, false);
  return true;
}

void MainWindow::replace_all() {
  if (!view_ || find_->look_for().isEmpty()) return;
  auto& box = view_->box();
  // An empty document has no formatting to lose, so no question is asked.
  if (!box.Text().empty() &&
      !confirm_plain(QStringLiteral("Replace All writes the document back as plain text: its "
                                    "fonts, styles and colours are lost."),
                     QStringLiteral("replaceAll")))
    return;
  // Text and caret are taken before the command, which rewrites the document in one go; together
  // they are the undo step.
  std::u16string before = box.TextRTF();
  const std::int32_t caret = box.caret();
  run(u"ReplaceAll", {ole::Variant::from_string(to_u16(find_->look_for())),
                      ole::Variant::from_string(to_u16(find_->replace_with())),
                      ole::Variant::from_i4(find_->replace_mode())});
  // A search without a match leaves the RTF equal, and no empty step is recorded. The recording
  // follows the command, whose Change event has by then cleared the old redo steps.
  if (before != box.TextRTF()) history_.record(std::move(before), caret, box.document());
  update_edit_actions();
}

void MainWindow::set_font() {
  if (!view_) return;
  auto& box = view_->box();
  if (!box.Text().empty() &&
      !confirm_plain(QStringLiteral("A font from Format > Font applies to the whole document, "
                                    "which becomes plain text in that font: its styles and "
                                    "colours are lost."),
                     QStringLiteral("font")))
    return;
  std::u16string before = box.TextRTF();
  const std::int32_t caret = box.caret();
  // The dialog's changes and the restore both raise Change, so a document that was unchanged would
  // look modified after a cancelled dialog.
  const bool was_modified = modified_;
  // Holding a reference keeps the old font object alive, so a new font cannot turn up at the same
  // address and pass for the old one in the comparison below.
  const ole::ComPtr<ole::IFontDisp> font = box.Font();
  run(u"ShowSetFont");
  if (box.Font().get() == font.get()) {
    // Cancelled: the dialog handed no font back, so the editor puts the document back as
    // it was rather than leave it stripped of its formatting.
    if (before != box.TextRTF() && restore_rtf(before, caret)) set_modified(was_modified);
    return;
  }
  // Here a new font was handed back. Choosing one that leaves the RTF equal adds no undo step.
  if (before != box.TextRTF()) history_.record(std::move(before), caret, box.document());
  update_edit_actions();
}

// ---- Printing, going to a line and form files ----

void MainWindow::type_text(const QString& text) {
  // The keys are sent to the view one at a time, pressed and released, so they pass eventFilter
  // and raise events as real typing does. "a" is sent with the key code of A and the text "a"; a
  // line feed becomes Return with the text "\r".
  for (QChar c : text) {
    const bool enter = c == u'\n';
    const int key = enter ? int(Qt::Key_Return) : int(c.toUpper().unicode());
    const QString typed = enter ? QStringLiteral("\r") : QString(c);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QApplication::sendEvent(view_, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
    QApplication::sendEvent(view_, &release);
  }
}

void MainWindow::print_selection() {
  // On the heap because the printer is handed over to the device context once the dialog has set
  // it up.
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dialog(printer.get(), this);
  dialog.setWindowTitle(QStringLiteral("Print Selection"));
  if (dialog.exec() != QDialog::Accepted) return;
  // Lives to the end of the function, so the handle stays valid for the whole of PrintSelection.
  RegisteredContext dc(qtui::PagedDeviceContext::printer(std::move(printer)));
  run(u"PrintSelection",
      {ole::Variant::from_i4(ole::LONG(dc.hdc())), ole::Variant::from_bool(true)});
}

void MainWindow::print_selection_to_pdf() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Print Selection to PDF"),
                                                    QStringLiteral("selection.pdf"),
                                                    QStringLiteral("PDF files (*.pdf)"));
  if (path.isEmpty()) return;
  {
    // The inner block ends the device context, and with it the handle, before the message below
    // names the file.
    RegisteredContext dc(qtui::PagedDeviceContext::pdf(path));
    run(u"PrintSelection",
        {ole::Variant::from_i4(ole::LONG(dc.hdc())), ole::Variant::from_bool(true)});
  }
  show_message(QStringLiteral("Selection printed to %1").arg(path));
}

void MainWindow::go_to() {
  bool ok = false;
  const QString answer = QInputDialog::getText(
      this, QStringLiteral("Go to"), QStringLiteral("Line:Column"), QLineEdit::Normal,
      position_->text().isEmpty() ? QString() : QString(), &ok);
  if (!ok) return;
  const QStringList parts = answer.split(u':');
  bool line_ok = false, column_ok = true;
  const int line = parts.value(0).trimmed().toInt(&line_ok);
  const int column = parts.size() > 1 ? parts[1].trimmed().toInt(&column_ok) : 0;
  if (!line_ok || !column_ok) {
    show_message(QStringLiteral("Go to: give line:column, for example 3:5"));
    return;
  }
  // The control takes the column first and the line second, the reverse of what the user types.
  run(u"SetCursorLocation", {ole::Variant::from_i4(column), ole::Variant::from_i4(line)});
  view_->setFocus();
}

void MainWindow::open_form() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("Open Form File"), QString(),
                                   QStringLiteral("Form files (*.json);;All files (*)"));
  // The form brings its own control with its own document.
  if (path.isEmpty() || !maybe_save()) return;
  // The old control stays alive until the view that draws it is gone.
  const ole::ComPtr<ole::IUnknown> old = object_;
  // Loading can raise events from controls on their way in or out, so the window stops listening
  // before it starts.
  events_.reset();
  try {
    host_.form().load(path.toStdString());
  } catch (const ole::ComError& e) {
    // object_ and its view were not touched, so just the connection dropped above has to be made
    // again.
    events_ = std::make_unique<EventConnection>(
        object_.get(),
        [this](ole::DISPID id, std::span<ole::VARIANT> args) { on_event(id, args); });
    show_message(QStringLiteral("Cannot open %1: %2").arg(path, message_of(e)));
    return;
  }
  // Waits until the load has succeeded, since the view and the panels of the old control cannot be
  // brought back afterwards.
  unbind();
  const auto& controls = host_.form().controls();
  container::PlacedControl* placed = nullptr;
  // The form may hold other controls as well. If several show a box, the last one is taken.
  for (const auto& c : controls)
    if (ControlHost::shows_box(c->object.get())) placed = c.get();
  if (!placed) {
    show_message(QStringLiteral("%1 holds no Scrivora control; placing a new one").arg(path));
    place_control();
  } else {
    // resizeEvent addresses the control by this name in the form, so the name found in the file
    // has to be taken over.
    control_name_ = placed->name;
    bind(*placed);
  }
  // The loaded control's text did not come from a document file, so it starts untitled and Save
  // will ask for a name.
  set_document(QString());
  set_modified(false);
  // The message about placing a new control stays visible instead of being replaced.
  if (!placed) return;
  show_message(QStringLiteral("Form loaded from %1").arg(path));
}

void MainWindow::save_form() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save Form File"), QStringLiteral("scrivpad-form.json"),
      QStringLiteral("Form files (*.json);;All files (*)"));
  if (path.isEmpty()) return;
  try {
    // Writes the form, not the document, so the title, the file name and the modified flag stay as
    // they are.
    host_.form().save(path.toStdString());
    show_message(QStringLiteral("Form saved to %1").arg(path));
  } catch (const ole::ComError& e) {
    show_message(QStringLiteral("Cannot save %1: %2").arg(path, message_of(e)));
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A resize can arrive before the control is placed, or while open_form has none bound.
  if (!view_ || !control_) return;
  // Measured from the view, which leaves out the docks and bars around it: 600 by 400 pixels
  // become 9000 by 6000 twips.
  const container::Extent extent{float(view_->width() * TwipsPerPixel),
                                 float(view_->height() * TwipsPerPixel)};
  try {
    host_.form().resize(control_name_, extent);
  } catch (const ole::ComError&) {
  }
}

}  // namespace scrivpad
