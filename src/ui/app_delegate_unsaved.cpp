// SPDX-License-Identifier: MIT
// No work lost: the one question AppDelegate asks before an unsaved change
// would go, whether the window closes or a command (Open, Open as Raw
// Samples, Import, Open Recent, a drop, a file handed over by `qelp FILE`)
// is about to replace the sound. Save writes first and then lets the command
// go on; Discard lets it go on at once; Cancel keeps the sound.

#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <utility>

#include "core/log.h"
#include "ui/app_delegate.h"

namespace qelp {

QMessageBox* AppDelegate::quitPrompt() const {
  return unsavedPrompt_.data();
}

QMessageBox* AppDelegate::unsavedPrompt() const {
  return unsavedPrompt_.data();
}

bool AppDelegate::mayClose() {
  if (closeConfirmed_ || window == nullptr || !history_.unsaved()) return true;
  if (unsavedPrompt_ != nullptr) {
    // A command's question stands: quitting answers it as Cancel would not,
    // so the quit waits for the answer; the command's question is the one shown.
    return false;
  }
  promptIsForQuit_ = true;
  whenSoundMayGo(tr("quitting"), [this] {
    closeConfirmed_ = true;
    window->close();
  });
  return false;
}

bool AppDelegate::whenSoundMayGo(const QString& what, std::function<void()> proceed) {
  const bool forQuit = std::exchange(promptIsForQuit_, false);
  if (window == nullptr || !history_.unsaved()) {
    proceed();
    return true;
  }
  if (unsavedPrompt_ != nullptr) {
    logf("already asking about the unsaved change: %s dropped\n", what.toUtf8().constData());
    showNotice(tr("Answer the question about the unsaved change first."));
    return false;
  }
  const QString name = loadedFileName.isEmpty() ? tr("the sound") : loadedFileName;
  auto* box = new QMessageBox(QMessageBox::Warning, tr("qelp"),
                              tr("Save the changes to %1 before %2?").arg(name, what),
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                              window);
  box->setObjectName(forQuit ? QStringLiteral("quitPrompt") : QStringLiteral("unsavedPrompt"));
  box->setInformativeText(forQuit ? tr("The changes are lost if you quit without saving.")
                                  : tr("The changes are lost if you go on without saving."));
  // A mnemonic, so that one key (D) answers it; the others have none to clash.
  box->button(QMessageBox::Discard)->setText(tr("&Discard"));
  box->setDefaultButton(QMessageBox::Save);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::finished, this, [this, box] {
    const int button = box->standardButton(box->clickedButton());
    box->deleteLater();
    unsavedPromptAnswered(button);
  });
  afterPrompt_ = std::move(proceed);
  unsavedPrompt_ = box;
  box->open();
  return true;
}

void AppDelegate::unsavedPromptAnswered(int button) {
  unsavedPrompt_ = nullptr;
  std::function<void()> proceed = std::exchange(afterPrompt_, {});
  if (button == QMessageBox::Discard) {
    proceed();
  } else if (button == QMessageBox::Save) {
    // The save's completion goes on, once the file is written; a dialog
    // cancelled or a save that failed keeps the sound and drops the command.
    afterSave_ = std::move(proceed);
    saveAction(nullptr);
  }
}

bool AppDelegate::mayStartWork(const QString& command) {
  if (!working()) return true;
  showNotice(tr("%1 waits: an operation is running (Escape cancels it).").arg(command));
  return false;
}

}  // namespace qelp
