// Message box, file dialog, printing targets and forms on Qt widgets.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>

#include "platform/qt/form_dialog.h"
#include "platform/qt/paged_device_context.h"
#include "platform/ui/forms.h"

namespace qtui {
namespace {

// The flags of the file dialog request that change how the Qt dialog behaves.
constexpr ole::LONG OfnOverwritePrompt = 0x2;
constexpr ole::LONG OfnFileMustExist = 0x1000;

QString to_qstring(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// The length is passed explicitly, so a NUL inside the text does not cut it short.
std::u16string to_u16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// Qt reads the patterns from the parentheses, separated by spaces, so each is trimmed before
// joining: " Text " with "*.txt" and " *.log" becomes "Text (*.txt *.log)".
QStringList filter_list(const std::vector<ui::FileFilter>& filters) {
  QStringList list;
  for (const ui::FileFilter& f : filters) {
    QStringList patterns;
    for (const std::u16string& p : f.patterns) patterns << to_qstring(p).trimmed();
    list << to_qstring(f.description).trimmed() + QStringLiteral(" (") +
                patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
  }
  return list;
}

}  // namespace

// Keeps the ui layer from holding a pointer to a destroyed backend when uninstall was not called.
QtBackend::~QtBackend() {
  uninstall();
}

void QtBackend::install() {
  ui::set_backend(this);
  ui::set_form_backend(this);
  installed_ = true;
}

void QtBackend::uninstall() {
  if (!installed_) return;
  // Each of the two registrations is cleared only if it still points here, so a backend installed
  // later by someone else stays in place.
  if (&ui::backend() == this) ui::set_backend(nullptr);
  if (&ui::form_backend() == this) ui::set_form_backend(nullptr);
  installed_ = false;
}

void QtBackend::message_box(std::u16string_view text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), to_qstring(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

QString QtBackend::name_filters(const std::vector<ui::FileFilter>& filters) {
  return filter_list(filters).join(QStringLiteral(";;"));
}

// Blocks until the dialog closes; cancelling or selecting nothing gives nullopt, and otherwise the
// first selected path is returned.
std::optional<std::u16string> QtBackend::file_dialog(const ui::FileDialogRequest& request) {
  QFileDialog dialog(QApplication::activeWindow(), to_qstring(request.title));
  // The same dialog on every desktop, and never a read-only check box.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  const bool save = request.kind == ui::FileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The must-exist flag counts only when opening, since saving has to accept a new name.
  dialog.setFileMode(!save && (request.flags & OfnFileMustExist) ? QFileDialog::ExistingFile
                                                                 : QFileDialog::AnyFile);
  // Qt's option is the negative of the request flag: it asks before overwriting unless told not
  // to, so a request without the flag must switch the question off.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & OfnOverwritePrompt));
  const QStringList filters = filter_list(request.filters);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // filter_index counts from 1, and zero or less selects the first filter. With two filters, 2
    // selects filters[1], while 3 gives index 2, fails the range check and leaves the dialog's own
    // choice.
    const int index = request.filter_index > 0 ? request.filter_index - 1 : 0;
    if (index < filters.size()) dialog.selectNameFilter(filters[index]);
  }
  if (!request.init_dir.empty()) dialog.setDirectory(to_qstring(request.init_dir));
  // The name is set after the directory because an absolute one moves the dialog to its own folder
  // and so wins over init_dir.
  if (!request.file_name.empty()) dialog.selectFile(to_qstring(request.file_name));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return to_u16(dialog.selectedFiles().front());
}

std::unique_ptr<ui::DeviceContext> QtBackend::create_print_context(std::u16string_view target) {
  const QString name = to_qstring(target);
  // The ending is compared without case, so "Report.PDF" is also written as a file.
  if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
    return PagedDeviceContext::pdf(name);
  }
  // HighResolution takes the printer's resolution instead of the screen's, which keeps twip
  // positions fine-grained.
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!name.isEmpty()) printer->setPrinterName(name);
  return PagedDeviceContext::printer(std::move(printer));
}

void QtBackend::run_modal(ui::Form& form) {
  // FormDialog requires a loaded form, so an unloaded one returns at once without a window.
  if (!form.loaded()) return;
  FormDialog dialog(form, QApplication::activeWindow());
  dialog.run();
}

}  // namespace qtui
