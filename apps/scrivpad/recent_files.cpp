// The recent documents' list and its menu.
#include "apps/scrivpad/recent_files.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace scrivpad {
namespace {

constexpr const char* Key = "files/recent";

}  // namespace

RecentFiles::RecentFiles(QSettings& settings, QMenu* menu) : settings_(settings), menu_(menu) {
  rebuild();
}

// The settings are the only store, so no copy can go stale; a missing key reads as an empty list.
QStringList RecentFiles::paths() const {
  return settings_.value(Key).toStringList();
}

void RecentFiles::add(const QString& path) {
  // Paths are compared as exact strings, so making them absolute lets a relative and a full
  // spelling of one file count as one entry.
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList list = paths();
  // Removing before prepending moves a known file to the front instead of listing it twice.
  list.removeAll(absolute);
  list.prepend(absolute);
  while (list.size() > Limit) list.removeLast();
  store(list);
}

void RecentFiles::remove(const QString& path) {
  QStringList list = paths();
  list.removeAll(QFileInfo(path).absoluteFilePath());
  store(list);
}

void RecentFiles::clear() {
  store({});
}

void RecentFiles::store(const QStringList& list) {
  // The value must be written first, because rebuild() reads the list back from the settings.
  settings_.setValue(Key, list);
  rebuild();
}

void RecentFiles::rebuild() {
  // The menu may be rebuilt from one of its own actions, so they go once it returns.
  for (QAction* old : menu_->actions()) {
    menu_->removeAction(old);
    old->deleteLater();
  }
  const QStringList list = paths();
  int number = 1;
  // An ampersand in a file name is doubled so the menu shows it instead of making a shortcut:
  // "R&D.rtf" becomes "R&&D.rtf".
  for (const QString& path : list) {
    // "&1 notes.rtf", with the folder to tell equal names apart.
    const QString label = QStringLiteral("&%1 %2  (%3)")
                              .arg(number++)
                              .arg(QFileInfo(path).fileName().replace(u'&', QStringLiteral("&&")),
                                   QDir::toNativeSeparators(QFileInfo(path).path()));
    QAction* open = menu_->addAction(label);
    open->setData(path);
    // The path is captured by value because `list` is local. `on_open` is looked up when the
    // action triggers, so it may be set after construction.
    QObject::connect(open, &QAction::triggered, menu_, [this, path] {
      if (on_open) on_open(path);
    });
  }
  if (!list.isEmpty()) menu_->addSeparator();
  QAction* clear_all = menu_->addAction(QStringLiteral("&Clear"));
  clear_all->setEnabled(!list.isEmpty());
  QObject::connect(clear_all, &QAction::triggered, menu_, [this] { clear(); });
}

}  // namespace scrivpad
