// scrivpad [--words FILE] [--screenshot PNG [--type TEXT] [--dialog font|about]] [DOCUMENT]
//
// The editor hosting the Scrivora control. With --screenshot it types TEXT into the
// document (if given), optionally opens the font dialog or the about box, saves a picture
// of the window (or of the dialog) to PNG and quits: for scripts under Xvfb.
#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "apps/scrivpad/main_window.h"
#include "apps/scrivpad/registration.h"
#include "apps/scrivpad/words_panel.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/qt/qt_backend.h"

namespace {

// The dialogs are designed for Tahoma; where it is missing, a face of similar width.
void substitute_fonts() {
  const QStringList families = QFontDatabase::families();
  if (!families.contains(QStringLiteral("Tahoma"))) {
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  }
}

// The picture of a window as a desktop shows it: its client area under a title bar
// with its caption (Xvfb has no window manager to draw one).
QPixmap framed(QWidget* widget) {
  const QPixmap client = widget->grab();
  const QSize size = client.deviceIndependentSize().toSize();
  constexpr int Title = 26, Border = 1;
  QPixmap picture(size.width() + 2 * Border, size.height() + Title + Border);
  picture.fill(QColor(0x44, 0x55, 0x66));
  QPainter painter(&picture);
  QLinearGradient bar(0, 0, 0, Title);
  bar.setColorAt(0, QColor(0x4a, 0x7d, 0xb5));
  bar.setColorAt(1, QColor(0x2f, 0x5f, 0x97));
  painter.fillRect(QRect(Border, Border, size.width(), Title - Border), bar);
  QFont caption = QApplication::font();
  caption.setBold(true);
  painter.setFont(caption);
  painter.setPen(Qt::white);
  painter.drawText(QRect(Border + 8, Border, size.width() - 16, Title - Border),
                   Qt::AlignVCenter | Qt::AlignLeft, widget->windowTitle());
  painter.drawPixmap(Border, Title, client);
  return picture;
}

void save_picture(QWidget* widget, const QString& path) {
  if (!framed(widget).save(path)) {
    std::fprintf(stderr, "scrivpad: cannot write %s\n", qPrintable(path));
    return;
  }
  std::printf("scrivpad: screenshot saved to %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("scrivpad"));
  QApplication::setApplicationDisplayName(QStringLiteral("scrivpad"));

  QCommandLineParser args;
  args.setApplicationDescription(
      QStringLiteral("An editor hosting the Scrivora rich text control."));
  args.addHelpOption();
  QCommandLineOption words({QStringLiteral("words")},
                           QStringLiteral("Load a word list and arrange its words."),
                           QStringLiteral("FILE"));
  QCommandLineOption screenshot({QStringLiteral("screenshot")},
                                QStringLiteral("Save a picture and quit."), QStringLiteral("PNG"));
  QCommandLineOption type({QStringLiteral("type")},
                          QStringLiteral("Type this text first (\\n is Enter)."),
                          QStringLiteral("TEXT"));
  QCommandLineOption dialog(
      {QStringLiteral("dialog")},
      QStringLiteral("With --screenshot: picture the font dialog or the about box."),
      QStringLiteral("font|about"));
  args.addOptions({words, screenshot, type, dialog});
  args.addPositionalArgument(QStringLiteral("DOCUMENT"), QStringLiteral("A document to open."));
  args.process(app);

  substitute_fonts();
  qtui::QtBackend backend;
  backend.install();

  // The window places its control through the class loader, so the library is
  // registered first; without it there is nothing to edit with.
  std::string server;
  std::unique_ptr<scrivpad::MainWindow> made;
  try {
    server = scrivpad::ensure_registered(SCRIVPAD_KELVANE_OCX);
    made = std::make_unique<scrivpad::MainWindow>();
  } catch (const ole::ComError& e) {
    const auto text = ole::to_utf8(e.description());
    std::fprintf(stderr, "scrivpad: cannot create kelvane.Scrivora: %s\n", text.c_str());
    return 1;
  }
  scrivpad::MainWindow& window = *made;
  window.show_message(
      QStringLiteral("kelvane.Scrivora registered from %1").arg(QString::fromStdString(server)));
  // Words first, so the document is arranged as it loads.
  if (args.isSet(words)) {
    window.show_message(window.words()->load_file(args.value(words)));
    window.words()->set_arrange(true);
  }
  if (!args.positionalArguments().isEmpty())
    window.open_document(args.positionalArguments().front());
  window.show();

  if (!args.isSet(screenshot)) return app.exec();

  const QString png = args.value(screenshot);
  const QString which = args.value(dialog);
  QString typed = args.value(type);
  typed.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  QTimer::singleShot(300, &window, [&] {
    if (!typed.isEmpty()) {
      // Typed at the end of the document, as a user adding a few lines would.
      const auto length = ole::LONG(window.control().get(u"Text").to_string().size());
      window.control().put(u"SelStart", ole::Variant::from_i4(length));
      window.type_text(typed);
    }
    if (which.isEmpty()) {
      QTimer::singleShot(300, &window, [&] {
        save_picture(&window, png);
        app.quit();
      });
      return;
    }
    // The dialog is modal: the picture is taken from inside its loop, then it is closed.
    QTimer::singleShot(400, &window, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        save_picture(modal, png);
        modal->close();
      }
    });
    window.control().call(which == QStringLiteral("about") ? u"ShowAboutBox" : u"ShowSetFont");
    app.quit();
  });
  return app.exec();
}
