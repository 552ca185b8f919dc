// SPDX-License-Identifier: MIT
#pragma once
// The open and save dialogs each start in the folder of the last file chosen
// in them, kept in the settings.

#include <QString>

class QFileDialog;

namespace qelp {

enum class DialogFolder { kOpen, kSave };

// Sets the dialog's folder to the remembered one, if it still exists.
void restoreDialogFolder(QFileDialog* dialog, DialogFolder which);

// Remembers the folder of a file chosen in the dialog.
void rememberDialogFolder(DialogFolder which, const QString& chosenFile);

QString rememberedDialogFolder(DialogFolder which);

}  // namespace qelp
