// File > Open Recent: the documents last opened or saved, newest first, kept in the
// editor's settings under "files/recent" and shown as a menu with a Clear item.
#pragma once

#include <QStringList>
#include <functional>

class QMenu;
class QSettings;

namespace scrivpad {

class RecentFiles {
 public:
  static constexpr int Limit = 10;

  // `menu` is filled from the settings now and after every change.
  RecentFiles(QSettings& settings, QMenu* menu);

  QStringList paths() const;
  // Puts `path` (made absolute) first.
  void add(const QString& path);
  void remove(const QString& path);
  void clear();

  std::function<void(const QString& path)> on_open;

 private:
  void store(const QStringList& paths);
  void rebuild();

  QSettings& settings_;
  QMenu* menu_;
};

}  // namespace scrivpad
