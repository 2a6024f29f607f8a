// The actions, their order and how each is timed (see editor_timing.h).
#include "bench/editor/editor_timing.h"

#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

namespace editorbench {

namespace {

constexpr int Width = 900, Height = 700;
// A program is idle once it has used next to no CPU for longer than any of the three
// programs waits before doing deferred work (our view looks for changes every 40 ms).
constexpr int WindowMs = 10, QuietWindows = 5;
// What counts as next to no CPU in a window: above what the program uses when left alone
// (its timers: our view's look for changes, caret blinking), measured before the document
// is opened.
double quiet_cpu_ms = 0.05;

double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs the event loop until the program is idle; returns the CPU clock at the end of the
// last stretch in which it did work, so the quiet windows that tell it is idle are not
// counted (they would dwarf the fastest keys).
double settle() {
  static const bool trace = qEnvironmentVariableIsSet("EDITOR_BENCH_TRACE");
  const double entered = cpu_ms();
  QCoreApplication::processEvents();
  double busy_until = cpu_ms();
  if (trace) std::fprintf(stderr, "  posted events %.3f ms\n", busy_until - entered);
  for (int quiet = 0, rounds = 0; quiet < QuietWindows && rounds < 20000; ++rounds) {
    const double before = cpu_ms();
    QEventLoop loop;
    QTimer::singleShot(WindowMs, &loop, &QEventLoop::quit);
    loop.exec();
    const double after = cpu_ms();
    if (trace) std::fprintf(stderr, "  window %.3f ms\n", after - before);
    if (after - before < quiet_cpu_ms) {
      ++quiet;
    } else {
      quiet = 0;
      busy_until = after;
    }
  }
  return busy_until;
}

// The CPU of the idle program's windows, from a third of a second of them after a fifth of
// a second in which the new window is shown: the quiet threshold is above nearly all.
void calibrate_quiet() {
  std::vector<double> windows;
  for (int i = 0; i < 530 / WindowMs; ++i) {
    const double before = cpu_ms();
    QEventLoop loop;
    QTimer::singleShot(WindowMs, &loop, &QEventLoop::quit);
    loop.exec();
    windows.push_back(cpu_ms() - before);
  }
  windows.erase(windows.begin(), windows.begin() + 200 / WindowMs);  // showing the window
  std::sort(windows.begin(), windows.end());
  quiet_cpu_ms = std::max(quiet_cpu_ms, 2 * windows[windows.size() * 9 / 10]);
}

// CPU time of one step and everything it set going.
double timed(const std::function<void()>& step) {
  const double start = cpu_ms();
  step();
  if (qEnvironmentVariableIsSet("EDITOR_BENCH_TRACE"))
    std::fprintf(stderr, "step %.3f ms\n", cpu_ms() - start);
  return settle() - start;
}

void press(QWidget* target, Qt::Key key, const QString& text,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(target, &down);
  QCoreApplication::sendEvent(target, &up);
}

// What every sample of an action must do to the text or the caret: a key that went nowhere
// would time nothing.
enum class Expect { Nothing, MoreText, LessText, CaretForward, CaretAtEnd };

struct Action {
  const char* name;
  int max_samples;                // 0: the run's sample count
  std::function<void()> before;   // once, not timed
  std::function<void()> prepare;  // before each sample, not timed
  std::function<void()> step;     // timed
  Expect expect;
  const char* fault;  // what it means when a sample does not do what is expected
};

struct Arguments {
  Options options;
  QString words_file;
  bool ok = true;
};

Arguments parse(int argc, char** argv) {
  Arguments a;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == QLatin1String("--words") && has_value) {
      a.words_file = args[++i];
    } else if (arg == QLatin1String("--font") && has_value) {
      const QStringList parts = args[++i].split(QLatin1Char(','));
      a.options.font = QFont(parts.value(0), parts.value(1, QStringLiteral("10")).toInt());
    } else if (arg == QLatin1String("--switches") && has_value) {
      a.options.arrange_switches = args[++i] != QLatin1String("off");
    } else if (arg == QLatin1String("--samples") && has_value) {
      a.options.samples = std::max(1, args[++i].toInt());
    } else if (a.options.document.isEmpty() && !arg.startsWith(QLatin1String("--"))) {
      a.options.document = arg;
    } else {
      a.ok = false;
    }
  }
  (void)argc;
  (void)argv;
  if (a.options.document.isEmpty()) a.ok = false;
  if (a.ok && !a.words_file.isEmpty()) {
    QFile f(a.words_file);
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(a.words_file));
      a.ok = false;
      return a;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QString word = QString::fromUtf8(line).trimmed();
      if (!word.isEmpty()) a.options.words.push_back(word);
    }
  }
  return a;
}

}  // namespace

bool Application::notify(QObject* receiver, QEvent* event) {
  static const bool trace = qEnvironmentVariableIsSet("EDITOR_BENCH_TRACE");
  if (!trace || depth_ > 0) return QApplication::notify(receiver, event);
  ++depth_;
  const int type = event->type();
  const double start = cpu_ms();
  const bool result = QApplication::notify(receiver, event);
  const double spent = cpu_ms() - start;
  --depth_;
  if (spent > 0.1)
    std::fprintf(stderr, "    event %d to %s: %.3f ms\n", type, receiver->metaObject()->className(),
                 spent);
  return result;
}

int run(const char* program, Editor& editor, int argc, char** argv) {
  Arguments a = parse(argc, argv);
  if (!a.ok) {
    std::fprintf(stderr,
                 "usage: %s DOCUMENT [--words FILE] [--font FAMILY,POINTS] [--samples N] "
                 "[--switches off]\n",
                 program);
    return 2;
  }
  if (!QFileInfo::exists(a.options.document)) {
    std::fprintf(stderr, "%s: no such document: %s\n", program, qPrintable(a.options.document));
    return 2;
  }
  const Options& options = a.options;
  editor.create(options);
  editor.widget()->resize(Width, Height);
  editor.widget()->show();
  calibrate_quiet();
  settle();

  const double open_ms = timed([&] { editor.open(options.document); });

  QWidget* keys = editor.keys();
  auto key = [&](Qt::Key k, const QString& text, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [&editor, keys, k, text, m] {
      press(keys, k, text, m);
      editor.read_status();
    };
  };
  auto caret_at = [&](double fraction) {
    return [&editor, fraction] {
      editor.put_caret(fraction);
      settle();
    };
  };
  int width_step = 0;
  const QString letter = QStringLiteral("a");
  const Action actions[] = {
      {"paint", 0, caret_at(0.5), nullptr, [&] { editor.viewport()->repaint(); }, Expect::Nothing,
       nullptr},
      // Keys typed one after another in the middle (one undo step), then the first key
      // after a caret move (a new one), then Ctrl+Z.
      {"key", 0, [&] { caret_at(0.5)(); key(Qt::Key_A, letter)(); settle(); }, nullptr,
       key(Qt::Key_A, letter), Expect::MoreText, "a typed key did not reach the text"},
      {"first_key", 5, nullptr, [&] { key(Qt::Key_Left, QString())(); settle(); },
       key(Qt::Key_A, letter), Expect::MoreText, "a typed key did not reach the text"},
      {"undo", 3, nullptr, nullptr, key(Qt::Key_Z, QString(QChar(26)), Qt::ControlModifier),
       Expect::LessText, "Ctrl+Z took no typing back"},
      {"arrow", 0, nullptr, nullptr, key(Qt::Key_Right, QString()), Expect::CaretForward,
       "Right did not move the caret"},
      {"page_down", 0, caret_at(0.25), nullptr, key(Qt::Key_PageDown, QString()),
       Expect::CaretForward, "Page Down did not move the caret"},
      {"ctrl_end", 5, nullptr, caret_at(0.5), key(Qt::Key_End, QString(), Qt::ControlModifier),
       Expect::CaretAtEnd, "Ctrl+End did not reach the end"},
      {"width", 3, nullptr, nullptr,
       [&] { editor.widget()->resize(Width - 20 * (++width_step % 2), Height); }, Expect::Nothing,
       nullptr},
  };
  // The observed value before and after a sample, and whether the sample did its part.
  auto observe = [&](Expect expect) -> long long {
    switch (expect) {
      case Expect::MoreText:
      case Expect::LessText:
        return editor.characters();
      case Expect::CaretForward:
      case Expect::CaretAtEnd:
        return editor.caret();
      case Expect::Nothing:
        break;
    }
    return 0;
  };
  auto did_its_part = [&](Expect expect, long long before, long long after) {
    switch (expect) {
      case Expect::MoreText:
      case Expect::CaretForward:
        return after > before;
      case Expect::LessText:
        return after < before;
      case Expect::CaretAtEnd:
        return after + 1 >= editor.characters();
      case Expect::Nothing:
        break;
    }
    return true;
  };

  std::string json = "{\"program\":\"" + std::string(program) + "\",\"document\":\"" +
                     QFileInfo(options.document).completeBaseName().toStdString() +
                     "\",\"words\":" + std::to_string(options.words.size()) +
                     ",\"chars\":" + std::to_string(editor.characters());
  char number[64];
  std::snprintf(number, sizeof number, ",\"quiet_ms\":%.3f,\"open_ms\":%.3f", quiet_cpu_ms,
                open_ms);
  json += number;
  std::string faults;
  for (const Action& action : actions) {
    if (action.before) action.before();
    const int n = action.max_samples ? std::min(action.max_samples, options.samples)
                                     : options.samples;
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < n; ++i) {
      if (action.prepare) action.prepare();
      const long long before = observe(action.expect);
      ms.push_back(timed(action.step));
      if (!did_its_part(action.expect, before, observe(action.expect))) ++failed;
    }
    std::snprintf(number, sizeof number, ",\"%s_ms\":%.4f", action.name, median(ms));
    json += number;
    if (failed) {
      if (!faults.empty()) faults += ',';
      faults += "\"" + std::string(action.fault) + " (" + std::to_string(failed) + " of " +
                std::to_string(n) + ")\"";
    }
  }
  json += ",\"faults\":[" + faults + "]";
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::snprintf(number, sizeof number, ",\"peak_rss_mb\":%.1f}", double(usage.ru_maxrss) / 1024);
  json += number;
  std::printf("%s\n", json.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace editorbench
