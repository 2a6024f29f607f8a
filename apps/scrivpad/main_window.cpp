// The editor's window and its commands on the control.
#include "apps/scrivpad/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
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
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "apps/scrivpad/event_log.h"
#include "apps/scrivpad/find_bar.h"
#include "apps/scrivpad/property_browser.h"
#include "apps/scrivpad/words_panel.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/qt/box_view.h"
#include "platform/qt/paged_device_context.h"
#include "platform/ui/ui.h"

namespace scrivpad {
namespace {

constexpr std::u16string_view DocumentFilter =
    u"Rich Text Format (*.rtf)|*.rtf|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
constexpr ole::DISPID ChangeEvent = 1, SelChangeEvent = 16;
constexpr double TwipsPerPixel = 15.0;

std::u16string to_u16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

QString message_of(const ole::ComError& e) {
  const auto& d = e.description();
  const QString text =
      d.empty() ? QStringLiteral("failed") : QString::fromUtf16(d.data(), qsizetype(d.size()));
  return QStringLiteral("%1 (error %2)").arg(text).arg(e.number());
}

// The device context handle of a print target, for as long as the call needs it.
class RegisteredContext {
 public:
  explicit RegisteredContext(std::unique_ptr<qtui::PagedDeviceContext> dc)
      : dc_(std::move(dc)), hdc_(ui::register_device_context(dc_.get())) {}
  ~RegisteredContext() { ui::unregister_device_context(hdc_); }
  ole::HDC hdc() const { return hdc_; }

 private:
  std::unique_ptr<qtui::PagedDeviceContext> dc_;
  ole::HDC hdc_;
};

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("scrivpad"));
  resize(1100, 720);
  position_ = new QLabel;
  position_->setMinimumWidth(140);
  statusBar()->addPermanentWidget(position_);
  find_ = new FindBar(this);
  addToolBar(Qt::TopToolBarArea, find_);
  build_docks();
  build_menus();
  place_control();
  find_->on_find = [this] {
    run(u"Find", {ole::Variant::from_string(to_u16(find_->look_for())),
                  ole::Variant::from_i4(find_->find_options())});
    view_->setFocus();
  };
  find_->on_find_next = [this] {
    run(u"FindNext");
    view_->setFocus();
  };
  find_->on_replace_all = [this] {
    run(u"ReplaceAll", {ole::Variant::from_string(to_u16(find_->look_for())),
                        ole::Variant::from_string(to_u16(find_->replace_with())),
                        ole::Variant::from_i4(find_->replace_mode())});
  };
}

MainWindow::~MainWindow() {
  unbind();
}

void MainWindow::build_docks() {
  words_ = new WordsPanel;
  words_->on_message = [this](const QString& m) { show_message(m); };
  properties_ = new PropertyBrowser;
  properties_->on_error = [this](const QString& m) { show_message(m); };
  auto* tabs = new QTabWidget;
  tabs->addTab(words_, QStringLiteral("Words"));
  tabs->addTab(properties_, QStringLiteral("Properties"));
  auto* side = new QDockWidget(QStringLiteral("Control"), this);
  side->setObjectName(QStringLiteral("controlDock"));
  side->setWidget(tabs);
  side->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
  addDockWidget(Qt::RightDockWidgetArea, side);
  resizeDocks({side}, {330}, Qt::Horizontal);

  auto* log_box = new QWidget;
  auto* layout = new QVBoxLayout(log_box);
  layout->setContentsMargins(4, 2, 4, 2);
  log_ = new EventLog;
  auto* moves = new QCheckBox(QStringLiteral("Include mouse moves and drag-overs"));
  connect(moves, &QCheckBox::toggled, this, [this](bool on) { log_->set_show_moves(on); });
  layout->addWidget(log_);
  layout->addWidget(moves);
  auto* bottom = new QDockWidget(QStringLiteral("Events"), this);
  bottom->setObjectName(QStringLiteral("eventDock"));
  bottom->setWidget(log_box);
  bottom->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
  addDockWidget(Qt::BottomDockWidgetArea, bottom);
  resizeDocks({bottom}, {150}, Qt::Vertical);
}

void MainWindow::build_menus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&New"), QKeySequence::New, this, [this] {
    run(u"Clear");
    document_.clear();
    setWindowTitle(QStringLiteral("scrivpad"));
  });
  file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] {
    run(u"ShowOpenFile",
        {ole::Variant::from_string(DocumentFilter), ole::Variant::from_i4(file_type())});
  });
  file->addAction(QStringLiteral("&Save"), QKeySequence::Save, this, [this] {
    run(u"ShowSaveFile", {ole::Variant::from_string(DocumentFilter),
                          ole::Variant::from_i4(file_type()), ole::Variant::from_bool(true)});
  });
  file->addAction(QStringLiteral("Save &As..."), QKeySequence::SaveAs, this, [this] {
    run(u"ShowSaveFile", {ole::Variant::from_string(DocumentFilter),
                          ole::Variant::from_i4(file_type()), ole::Variant::from_bool(false)});
  });
  QMenu* type = file->addMenu(QStringLiteral("File &Type"));
  auto* types = new QActionGroup(this);
  QAction* rtf = type->addAction(QStringLiteral("Rich Text Format"));
  text_format_ = type->addAction(QStringLiteral("Plain Text"));
  for (QAction* a : {rtf, text_format_}) {
    a->setCheckable(true);
    types->addAction(a);
  }
  rtf->setChecked(true);
  file->addSeparator();
  file->addAction(QStringLiteral("&Print Selection..."), QKeySequence::Print, this,
                  [this] { print_selection(); });
  file->addAction(QStringLiteral("Print Selection to P&DF..."), this,
                  [this] { print_selection_to_pdf(); });
  file->addSeparator();
  file->addAction(QStringLiteral("Open &Form File..."), this, [this] { open_form(); });
  file->addAction(QStringLiteral("Save Form &File..."), this, [this] { save_form(); });
  file->addSeparator();
  file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, [this] { close(); });

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->addAction(QStringLiteral("&Find..."), QKeySequence::Find, this,
                  [this] { find_->focus_search(); });
  edit->addAction(QStringLiteral("Find &Next"), QKeySequence(Qt::Key_F3), this,
                  [this] { run(u"FindNext"); });
  edit->addAction(QStringLiteral("&Replace All"), QKeySequence(Qt::CTRL | Qt::Key_H), this,
                  [this] { find_->on_replace_all(); });
  edit->addSeparator();
  edit->addAction(QStringLiteral("&Go to Line:Column..."), QKeySequence(Qt::CTRL | Qt::Key_G), this,
                  [this] { go_to(); });

  QMenu* format = menuBar()->addMenu(QStringLiteral("F&ormat"));
  format->addAction(QStringLiteral("&Font..."), this, [this] { run(u"ShowSetFont"); });
  QAction* arrange = format->addAction(QStringLiteral("&Arrange Words"));
  arrange->setCheckable(true);
  connect(arrange, &QAction::toggled, this, [this](bool on) { words_->set_arrange(on); });
  connect(format, &QMenu::aboutToShow, this, [this, arrange] {
    const QSignalBlocker block(arrange);
    try {
      arrange->setChecked(control_.get(u"ArrangeWords").to_bool() != 0);
    } catch (const ole::ComError&) {
    }
  });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&About Scrivora..."), this, [this] { run(u"ShowAboutBox"); });
}

void MainWindow::place_control() {
  const container::Extent extent{float(width() * TwipsPerPixel), float(height() * TwipsPerPixel)};
  bind(host_.form().place(control_name_, ScrivoraProgId, extent));
}

void MainWindow::bind(container::PlacedControl& placed) {
  object_ = placed.object;
  control_ = Automation(placed.dispatch());
  events_ = std::make_unique<EventConnection>(
      object_.get(), [this](ole::DISPID id, std::span<ole::VARIANT> args) { on_event(id, args); });
  richtext::RichTextBox* engine = ControlHost::engine_of(object_.get());
  if (!engine)
    throw ole::ComError(ole::E_NOINTERFACE, u"The control gives the view no access to its box");
  view_ = new qtui::BoxView(*engine, ControlHost::extender_of(object_.get()));
  setCentralWidget(view_);
  log_->attach(object_.get());
  properties_->attach(control_);
  words_->attach(control_);
  view_->setFocus();
  update_status();
}

void MainWindow::unbind() {
  events_.reset();
  if (view_) {
    // The view goes before the control it draws.
    delete takeCentralWidget();
    view_ = nullptr;
  }
  properties_->attach(Automation());
  words_->attach(Automation());
  control_ = Automation();
}

void MainWindow::on_event(ole::DISPID id, std::span<ole::VARIANT> args) {
  log_->record(id, args);
  if (id == SelChangeEvent || id == ChangeEvent) schedule_status();
}

void MainWindow::schedule_status() {
  // Events arrive inside the control's own calls; the status is read once they are done.
  if (status_pending_) return;
  status_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    status_pending_ = false;
    update_status();
  });
}

void MainWindow::update_status() {
  if (!control_) return;
  try {
    const ole::LONG line = control_.call(u"GetCursorLine").to_i4();
    const ole::LONG column = control_.call(u"GetCursorColumn").to_i4();
    position_->setText(QStringLiteral("Line %1, Column %2").arg(line).arg(column));
  } catch (const ole::ComError& e) {
    position_->setText(message_of(e));
  }
}

void MainWindow::run(std::u16string_view method, std::vector<ole::Variant> args) {
  if (!control_) return;
  try {
    control_.call(method, std::move(args));
  } catch (const ole::ComError& e) {
    show_message(QString::fromUtf16(method.data(), qsizetype(method.size())) +
                 QStringLiteral(": ") + message_of(e));
  }
  properties_->refresh();
  update_status();
}

void MainWindow::show_message(const QString& message) {
  statusBar()->showMessage(message, 8000);
}

ole::LONG MainWindow::file_type() const {
  return text_format_ && text_format_->isChecked() ? 1 : 0;
}

void MainWindow::open_document(const QString& path) {
  const bool rtf = path.endsWith(QStringLiteral(".rtf"), Qt::CaseInsensitive);
  run(u"LoadFile", {ole::Variant::from_string(to_u16(path)), ole::Variant::from_i4(rtf ? 0 : 1)});
  document_ = path;
  setWindowTitle(QStringLiteral("%1 - scrivpad").arg(QFileInfo(path).fileName()));
}

void MainWindow::type_text(const QString& text) {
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
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dialog(printer.get(), this);
  dialog.setWindowTitle(QStringLiteral("Print Selection"));
  if (dialog.exec() != QDialog::Accepted) return;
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
  run(u"SetCursorLocation", {ole::Variant::from_i4(column), ole::Variant::from_i4(line)});
  view_->setFocus();
}

void MainWindow::open_form() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("Open Form File"), QString(),
                                   QStringLiteral("Form files (*.json);;All files (*)"));
  if (path.isEmpty()) return;
  // The old control stays alive until the view that draws it is gone.
  const ole::ComPtr<ole::IUnknown> old = object_;
  events_.reset();
  try {
    host_.form().load(path.toStdString());
  } catch (const ole::ComError& e) {
    events_ = std::make_unique<EventConnection>(
        object_.get(),
        [this](ole::DISPID id, std::span<ole::VARIANT> args) { on_event(id, args); });
    show_message(QStringLiteral("Cannot open %1: %2").arg(path, message_of(e)));
    return;
  }
  unbind();
  const auto& controls = host_.form().controls();
  container::PlacedControl* placed = nullptr;
  for (const auto& c : controls)
    if (host_.engine_of(c->object.get())) placed = c.get();
  if (!placed) {
    show_message(QStringLiteral("%1 holds no Scrivora control; placing a new one").arg(path));
    place_control();
    return;
  }
  control_name_ = placed->name;
  bind(*placed);
  show_message(QStringLiteral("Form loaded from %1").arg(path));
}

void MainWindow::save_form() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save Form File"), QStringLiteral("scrivpad-form.json"),
      QStringLiteral("Form files (*.json);;All files (*)"));
  if (path.isEmpty()) return;
  try {
    host_.form().save(path.toStdString());
    show_message(QStringLiteral("Form saved to %1").arg(path));
  } catch (const ole::ComError& e) {
    show_message(QStringLiteral("Cannot save %1: %2").arg(path, message_of(e)));
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!view_ || !control_) return;
  const container::Extent extent{float(view_->width() * TwipsPerPixel),
                                 float(view_->height() * TwipsPerPixel)};
  try {
    host_.form().resize(control_name_, extent);
  } catch (const ole::ComError&) {
  }
}

}  // namespace scrivpad
