// The timing that the editor benchmarks share: our editor and the programs a user would
// pick instead are driven by the same keys on the same text, in the same order, and each
// action's CPU time runs until the program has nothing left to do for it (the repaint it
// posted, highlighting or layout it deferred to a timer). Each program prints one line of
// JSON with the medians, which bench/editor/compare.sh gathers into a table.
//
//   PROGRAM DOCUMENT [--words FILE] [--font FAMILY,POINTS] [--samples N] [--switches off]
//
// DOCUMENT is RTF for our editor and its text (UTF-8) for the others; FILE holds one
// keyword a line. The font is the one the peers show the text in (ours takes the RTF's).
// Our editor turns the three arrangement switches on, as scrivpad does, unless told
// --switches off (the control's own default; the peers match whole words either way).
#pragma once

#include <QApplication>
#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>

namespace editorbench {

struct Options {
  QString document;
  std::vector<QString> words;
  QFont font;
  int samples = 15;
  bool arrange_switches = true;
};

// One program under test. The harness owns the order of events: create, show, open, then
// the actions.
class Editor {
 public:
  virtual ~Editor() = default;
  // Builds the editor with its keywords (none: a plain editor); nothing is timed yet.
  virtual void create(const Options& options) = 0;
  // Opens the document (timed, with the first page shown).
  virtual void open(const QString& path) = 0;
  virtual QWidget* widget() = 0;    // the top widget, sized and shown by the harness
  virtual QWidget* keys() = 0;      // where the keys go
  virtual QWidget* viewport() = 0;  // what a paint repaints
  virtual long long characters() = 0;
  // The caret to a fraction of the document without a key, as a click or a host would.
  virtual void put_caret(double fraction) = 0;
  virtual long long caret() = 0;
  // What a status bar reads after every key: the caret's line and column.
  virtual void read_status() = 0;
};

// The application of each program. With EDITOR_BENCH_TRACE set, every timed step and
// each window of the wait after it is written to standard error, with the events that
// took more than a tenth of a millisecond (receiver class and event type).
class Application : public QApplication {
 public:
  Application(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  int depth_ = 0;
};

// Parses the arguments, runs every action and prints the result. Returns the exit status.
int run(const char* program, Editor& editor, int argc, char** argv);

}  // namespace editorbench
