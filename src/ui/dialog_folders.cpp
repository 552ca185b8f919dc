// SPDX-License-Identifier: MIT
#include "ui/dialog_folders.h"

#include <QFileDialog>
#include <QFileInfo>

#include "ui/qelp_settings.h"

namespace qelp {
namespace {

// Remembers one folder for opening and one for saving in the settings, each under its own key, so
// that a choice in one dialog does not move the other.
QString keyOf(DialogFolder which) {
  return which == DialogFolder::kOpen ? QStringLiteral("openFolder") : QStringLiteral("saveFolder");
}

}  // namespace

QString rememberedDialogFolder(DialogFolder which) {
  return openQelpSettings()->value(keyOf(which)).toString();
}

void restoreDialogFolder(QFileDialog* dialog, DialogFolder which) {
  const QString folder = rememberedDialogFolder(which);
  // A folder that has since gone is skipped, and the dialog keeps the directory it had.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog->setDirectory(folder);
}

void rememberDialogFolder(DialogFolder which, const QString& chosenFile) {
  // Without a chosen file the remembered folder stays as it was.
  if (chosenFile.isEmpty()) return;
  openQelpSettings()->setValue(keyOf(which), QFileInfo(chosenFile).absolutePath());
}

}  // namespace qelp
