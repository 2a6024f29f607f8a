// scrivpad [--words FILE] [--screenshot PNG [--type TEXT] [--dialog font|about]
//          [--menu file|edit|view]] [DOCUMENT]
//
// The editor hosting the Scrivora control. With --screenshot it types TEXT into the
// document (if given), optionally opens the font dialog or the about box or drops a menu
// down, saves a picture of the window (or of the dialog) to PNG and quits: for scripts
// under Xvfb. --help and --version answer without a display.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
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

// The window with a menu dropped down over it (a popup is a window of its own, which a
// picture of the main window leaves out).
QPixmap framed_with_menu(QWidget* window, QMenu* menu) {
  QPixmap picture = framed(window);
  QPainter painter(&picture);
  const QPoint at = menu->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
  constexpr int Title = 26, Border = 1;
  painter.drawPixmap(at + QPoint(Border, Title), menu->grab());
  return picture;
}

void save_picture(const QPixmap& picture, const QString& path) {
  if (!picture.save(path)) {
    std::fprintf(stderr, "scrivpad: cannot write %s\n", qPrintable(path));
    return;
  }
  std::printf("scrivpad: screenshot saved to %s\n", qPrintable(path));
}

// Whether the command line only asks for the help or the version, which need no display.
bool asks_for_information(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"})
      if (std::strcmp(argv[i], option) == 0) return true;
  }
  return false;
}

// The library the editor hosts: the one built with it, or where the install put it.
std::string kelvane_library() {
  if (QFileInfo::exists(QStringLiteral(SCRIVPAD_KELVANE_OCX))) return SCRIVPAD_KELVANE_OCX;
  const QString installed =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(SCRIVPAD_INSTALLED_OCX));
  return QDir::cleanPath(installed).toStdString();
}

// The options, for the help and the editor alike.
struct Options {
  QCommandLineParser args;
  QCommandLineOption words{{QStringLiteral("words")},
                           QStringLiteral("Load a word list and arrange its words."),
                           QStringLiteral("FILE")};
  QCommandLineOption screenshot{{QStringLiteral("screenshot")},
                                QStringLiteral("Save a picture and quit."),
                                QStringLiteral("PNG")};
  QCommandLineOption type{{QStringLiteral("type")},
                          QStringLiteral("Type this text first (\\n is Enter)."),
                          QStringLiteral("TEXT")};
  QCommandLineOption dialog{
      {QStringLiteral("dialog")},
      QStringLiteral("With --screenshot: picture the font dialog or the about box."),
      QStringLiteral("font|about")};
  QCommandLineOption menu{{QStringLiteral("menu")},
                          QStringLiteral("With --screenshot: picture the window with a menu open."),
                          QStringLiteral("file|edit|view")};

  Options() {
    args.setApplicationDescription(QStringLiteral(
        "An editor hosting the Scrivora rich text control.\n"
        "Settings are kept in $XDG_CONFIG_HOME/scrivora/scrivpad.conf (~/.config when unset)."));
    args.addHelpOption();
    args.addVersionOption();
    args.addOptions({words, screenshot, type, dialog, menu});
    args.addPositionalArgument(QStringLiteral("DOCUMENT"), QStringLiteral("A document to open."));
  }
};

void name_application() {
  QCoreApplication::setApplicationName(QStringLiteral("scrivpad"));
  QCoreApplication::setApplicationVersion(QStringLiteral(SCRIVORA_VERSION));
  QCoreApplication::setOrganizationName(QStringLiteral("scrivora"));
}

}  // namespace

int main(int argc, char** argv) {
  if (asks_for_information(argc, argv)) {
    // Answered on standard output before any window system is opened.
    QCoreApplication core(argc, argv);
    name_application();
    Options options;
    options.args.process(core);
    return 0;
  }
  QApplication app(argc, argv);
  name_application();
  QApplication::setApplicationDisplayName(QStringLiteral("scrivpad"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("scrivpad")));

  Options options;
  QCommandLineParser& args = options.args;
  const QCommandLineOption &words = options.words, &screenshot = options.screenshot,
                           &type = options.type, &dialog = options.dialog, &menu = options.menu;
  args.process(app);

  substitute_fonts();
  qtui::QtBackend backend;
  backend.install();

  // The window places its control through the class loader, so the library is
  // registered first; without it there is nothing to edit with.
  std::string server;
  std::unique_ptr<scrivpad::MainWindow> made;
  try {
    server = scrivpad::ensure_registered(kelvane_library());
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
  if (args.isSet(words))
    window.load_words(args.value(words));
  else
    window.restore_words();
  if (!args.positionalArguments().isEmpty())
    window.open_document(args.positionalArguments().front());
  window.show();

  if (!args.isSet(screenshot)) return app.exec();

  const QString png = args.value(screenshot);
  const QString which = args.value(dialog);
  const QString dropped = args.value(menu);
  QString typed = args.value(type);
  typed.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  // The run ends with exit, not quit, which would close the window and so ask about the
  // typed text.
  QTimer::singleShot(300, &window, [&] {
    if (!typed.isEmpty()) {
      // Typed at the end of the document, as a user adding a few lines would.
      const auto length = ole::LONG(window.control().get(u"Text").to_string().size());
      window.control().put(u"SelStart", ole::Variant::from_i4(length));
      window.type_text(typed);
    }
    if (!dropped.isEmpty()) {
      // The menu bar's entry whose name (without its '&') is the one asked for.
      QMenu* shown = nullptr;
      for (QAction* entry : window.menuBar()->actions()) {
        if (entry->menu() && entry->text().remove(u'&').compare(dropped, Qt::CaseInsensitive) == 0)
          shown = entry->menu();
      }
      if (!shown) {
        std::fprintf(stderr, "scrivpad: no menu %s\n", qPrintable(dropped));
        app.exit(2);
        return;
      }
      const QRect entry = window.menuBar()->actionGeometry(shown->menuAction());
      shown->popup(window.menuBar()->mapToGlobal(entry.bottomLeft()));
      QTimer::singleShot(300, &window, [&, shown] {
        save_picture(framed_with_menu(&window, shown), png);
        shown->close();
        app.exit(0);
      });
      return;
    }
    if (which.isEmpty()) {
      QTimer::singleShot(300, &window, [&] {
        save_picture(framed(&window), png);
        app.exit(0);
      });
      return;
    }
    // The dialog is modal: the picture is taken from inside its loop, then it is closed.
    QTimer::singleShot(400, &window, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        save_picture(framed(modal), png);
        modal->close();
      }
    });
    window.control().call(which == QStringLiteral("about") ? u"ShowAboutBox" : u"ShowSetFont");
    app.exit(0);
  });
  return app.exec();
}
