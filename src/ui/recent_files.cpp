// SPDX-License-Identifier: MIT
#include "ui/recent_files.h"

#include <QFileInfo>

#include "ui/qelp_settings.h"

namespace qelp {
namespace {

const QString kRecentFilesKey = QStringLiteral("recentFiles");

// The temporary settings object is destroyed at the end of the statement, which writes the change
// out.
void store(const QStringList& list) {
  openQelpSettings()->setValue(kRecentFilesKey, list);
}

}  // namespace

QStringList withRecentFile(QStringList list, const QString& path) {
  // Removing before prepending keeps the path unique: reopening one of ten leaves ten, while a new
  // one drops the last.
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > kMaxRecentFiles) list.removeLast();
  return list;
}

QStringList recentFiles() {
  QStringList list = openQelpSettings()->value(kRecentFilesKey).toStringList();
  // A hand-edited settings file may hold more.
  while (list.size() > kMaxRecentFiles) list.removeLast();
  return list;
}

void addRecentFile(const QString& path) {
  store(withRecentFile(recentFiles(), QFileInfo(path).absoluteFilePath()));
}

// The path is compared as given, without being made absolute, so pass an entry as recentFiles()
// returns it.
void removeRecentFile(const QString& path) {
  QStringList list = recentFiles();
  list.removeAll(path);
  store(list);
}

void clearRecentFiles() {
  store({});
}

}  // namespace qelp
