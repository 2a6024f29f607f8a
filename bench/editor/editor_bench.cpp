// CPU time of the box's Qt view, offscreen, on RTF documents: a typed key in the middle
// of the document (the key, the view's update and the caret's line for a status bar),
// a paint of the view after it, and a change of the view's width (which lays out the
// whole document again).
//
//   QT_QPA_PLATFORM=offscreen editor_bench FILE.rtf [KEYS]
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/qt/box_view.h"
#include "platform/richtext/rich_text_box.h"

namespace {

double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: editor_bench FILE.rtf [KEYS]\n");
    return 2;
  }
  QApplication app(argc, argv);
  const int keys = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  richtext::RichTextBox box;
  const QString path = QString::fromLocal8Bit(argv[1]);
  box.LoadFile(path.toStdU16String(), richtext::FileRtf);
  qtui::BoxView view(box);
  view.resize(900, 700);
  view.show();
  app.processEvents();
  double t0 = cpu_ms();
  box.set_SelStart(box.document().size() / 2);
  view.sync();
  view.viewport()->repaint();
  const double first = cpu_ms() - t0;

  auto press = [&](Qt::Key key, const QString& text,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&view, &down);
    QCoreApplication::sendEvent(&view, &up);
    volatile long line = box.GetLineFromChar(box.SelStart());  // a status bar's line
    (void)line;
  };
  // Keys typed one after another (one undo step), and the first key typed after the
  // caret moved (a new undo step).
  std::vector<double> key_ms, paint_ms, first_key_ms;
  for (int i = 0; i < keys; ++i) {
    t0 = cpu_ms();
    press(Qt::Key_A, QStringLiteral("a"));
    const double t1 = cpu_ms();
    view.viewport()->repaint();
    const double t2 = cpu_ms();
    key_ms.push_back(t1 - t0);
    paint_ms.push_back(t2 - t1);
  }
  for (int i = 0; i < std::min(keys, 5); ++i) {
    press(Qt::Key_Left, QString());
    t0 = cpu_ms();
    press(Qt::Key_A, QStringLiteral("a"));
    first_key_ms.push_back(cpu_ms() - t0);
  }
  // Ctrl+Z takes back the last key.
  t0 = cpu_ms();
  press(Qt::Key_Z, QString(QChar(26)), Qt::ControlModifier);
  const double undo_ms = cpu_ms() - t0;
  t0 = cpu_ms();
  view.resize(880, 700);
  view.sync();
  view.viewport()->repaint();
  const double resized = cpu_ms() - t0;
  std::printf(
      "%s: %d chars, %zu lines; caret to middle %.2f ms; typed key %.3f ms; paint %.3f ms"
      " (median CPU of %d); first key after a caret move %.3f ms; undo %.1f ms; new width %.1f "
      "ms\n",
      argv[1], box.document().size(), box.layout().lines().size(), first, median(key_ms),
      median(paint_ms), keys, median(first_key_ms), undo_ms, resized);
  return 0;
}
