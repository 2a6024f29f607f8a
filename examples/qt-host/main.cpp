// A Qt host: a main window with the Scrivora widget, a status bar following the caret, and
// a KeyPress handler that refuses the digits. With --check it sets and reads the text,
// types into the widget, prints what it saw and quits (for unattended runs).
#include <scrivora/kelvane.h>
#include <scrivora/qt_widget.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QStatusBar>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool check = app.arguments().contains(QStringLiteral("--check"));

  QMainWindow window;
  scrivora::ScrivoraWidget* box = nullptr;
  try {
    box = new scrivora::ScrivoraWidget(&window);
  } catch (const ole::ComError& e) {
    std::fprintf(stderr, "qt-host: cannot create the control: %s\n",
                 ole::to_utf8(e.description()).c_str());
    return 1;
  }
  window.setCentralWidget(box);
  window.resize(640, 400);

  const ole::Automation control = box->control();
  QObject::connect(box, &scrivora::ScrivoraWidget::selChange, &window, [&] {
    const auto line = control.call(u"GetCursorLine").to_i4();
    const auto column = control.call(u"GetCursorColumn").to_i4();
    window.statusBar()->showMessage(QStringLiteral("Line %1, column %2").arg(line + 1).arg(column + 1));
  });
  // Direct connection: the handler answers the control before it inserts the key.
  QObject::connect(box, &scrivora::ScrivoraWidget::keyPress, &window, [](int& key_ascii) {
    if (key_ascii >= '0' && key_ascii <= '9') key_ascii = 0;
  });

  control.put(u"Text", ole::Variant::from_string(u"Type here; digits are refused.\r\n"));
  window.show();
  if (!check) return app.exec();

  // Keys go to the widget's view, as the window system would deliver them.
  control.put(u"SelStart", ole::Variant::from_i4(0));
  for (const char c : {'a', '1', 'b'}) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(box->focusProxy(), &press);
  }
  const std::u16string text = control.get(u"Text").to_string();
  std::printf("Text: %s\n", ole::to_utf8(text).c_str());
  return text.rfind(u"ab", 0) == 0 ? 0 : 1;
}
