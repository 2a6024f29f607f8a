// CPU time of the box's Qt view, offscreen, for the keys a person presses on a large
// document: opening it (LoadFile, the view shown and its first page drawn), a typed key, an
// arrow, Page Down, Ctrl+End and Ctrl+Home, each with the view's update, a paint and the
// caret's line and column as a status bar asks for them; and the memory the process holds
// once the document is open, against the document's text.
//
//   QT_QPA_PLATFORM=offscreen view_keys_bench FILE [KEYS] [rtf|text]
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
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

// Resident memory of the process, bytes.
double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * 4096.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: view_keys_bench FILE [KEYS] [rtf|text]\n");
    return 2;
  }
  QApplication app(argc, argv);
  const int keys = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const bool text_file = argc > 3 && std::string(argv[3]) == "text";
  const double rss0 = resident_bytes();
  richtext::RichTextBox box;
  const QString path = QString::fromLocal8Bit(argv[1]);
  double t0 = cpu_ms();
  box.LoadFile(path.toStdU16String(), text_file ? richtext::FileText : richtext::FileRtf);
  const double load = cpu_ms() - t0;
  qtui::BoxView view(box);
  view.resize(900, 700);
  view.show();
  view.viewport()->repaint();
  const double open = cpu_ms() - t0;
  app.processEvents();
  const double rss = resident_bytes() - rss0;

  // The status bar's line and column of the caret.
  auto status = [&] {
    volatile long line = box.GetLineFromChar(box.SelStart());
    const auto& doc = box.document();
    volatile long column = box.SelStart() - doc.para_start(doc.para_index(box.SelStart()));
    (void)line;
    (void)column;
  };
  auto press = [&](Qt::Key key, const QString& text,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const double start = cpu_ms();
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&view, &down);
    QCoreApplication::sendEvent(&view, &up);
    status();
    view.viewport()->repaint();
    return cpu_ms() - start;
  };
  auto rows = [&](Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers, int n) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) ms.push_back(press(key, text, modifiers));
    return median(ms);
  };
  box.set_SelStart(box.document().size() / 2);
  view.sync();
  view.viewport()->repaint();
  const double typed = rows(Qt::Key_A, QStringLiteral("a"), Qt::NoModifier, keys);
  const double right = rows(Qt::Key_Right, QString(), Qt::NoModifier, keys);
  const double down = rows(Qt::Key_Down, QString(), Qt::NoModifier, keys);
  const double page = rows(Qt::Key_PageDown, QString(), Qt::NoModifier, keys);
  std::vector<double> first_key;
  for (int i = 0; i < std::min(keys, 5); ++i) {
    press(Qt::Key_Left, QString());
    first_key.push_back(press(Qt::Key_A, QStringLiteral("a")));
  }
  const double undo = press(Qt::Key_Z, QString(QChar(26)), Qt::ControlModifier);
  const double ctrl_end = press(Qt::Key_End, QString(), Qt::ControlModifier);
  const double ctrl_home = press(Qt::Key_Home, QString(), Qt::ControlModifier);
  std::printf(
      "%s: %d chars; load %.1f ms, open and first page %.1f ms; memory %.1f MB = %.2fx the text "
      "(UTF-16); per key, median CPU of %d with update, status bar and paint: typed %.3f ms, "
      "Right %.3f ms, Down %.3f ms, Page Down %.3f ms, first key after a move %.3f ms; "
      "Ctrl+Z %.2f ms, Ctrl+End %.2f ms, Ctrl+Home %.2f ms\n",
      argv[1], box.document().size(), load, open, rss / 1e6,
      rss / (2.0 * box.document().size()), keys, typed, right, down, page, median(first_key),
      undo, ctrl_end, ctrl_home);
  return 0;
}
