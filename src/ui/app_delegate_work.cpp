// SPDX-License-Identifier: MIT
// The work AppDelegate runs off the main thread: the progress sign in the
// status bar, Escape to cancel, and the commands that wait for the result.

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <initializer_list>

#include "ui/app_delegate.h"
#include "ui/background_work.h"
#include "ui/work_progress.h"

namespace qelp {

bool AppDelegate::working() const {
  return work_ != nullptr && work_->busy();
}

void AppDelegate::setUpBackgroundWork() {
  if (window == nullptr) return;
  workProgress = new WorkProgress(*work_, window);
  window->statusBar()->addPermanentWidget(workProgress);

  cancelWorkAction_ = new QAction(tr("Cancel Operation"), window);
  cancelWorkAction_->setObjectName(QStringLiteral("cancelWorkAction"));
  cancelWorkAction_->setShortcut(QKeySequence(Qt::Key_Escape));
  cancelWorkAction_->setShortcutContext(Qt::WindowShortcut);
  cancelWorkAction_->setEnabled(false);
  window->addAction(cancelWorkAction_);
  connect(cancelWorkAction_, &QAction::triggered, work_.get(), &BackgroundWork::cancel);

  // The file commands are disabled while a job runs, and a disabled action's
  // key would do nothing without a word: their keys say why instead, then.
  for (QAction* command :
       {OpenMenu, ClassicOpenMenu, ImportMenu, SaveMenu, SaveAsAudioMenu, ExportMenu}) {
    if (command == nullptr) continue;
    for (const QKeySequence& key : command->shortcuts()) {
      auto* shortcut = new QShortcut(key, window);
      shortcut->setContext(Qt::WindowShortcut);
      shortcut->setEnabled(false);
      const QString name = command->text().remove(QLatin1Char('&')).remove(QStringLiteral("…"));
      connect(shortcut, &QShortcut::activated, this, [this, name] { mayStartWork(name); });
      busyShortcuts_.push_back(shortcut);
    }
  }

  connect(work_.get(), &BackgroundWork::started, this,
          [this] { setConflictingCommandsEnabled(false); });
  connect(work_.get(), &BackgroundWork::finished, this, &AppDelegate::workFinished);
}

void AppDelegate::setConflictingCommandsEnabled(bool enabled) {
  // Each of these would replace or read the block the job reads, or start a
  // second job.
  for (QAction* command : {OpenMenu, ClassicOpenMenu, ImportMenu, SaveMenu, SaveAsAudioMenu,
                           ExportMenu, ResampleMenu, AMMenu, FMMenu, HDMenu, GainMenu, RevertMenu}) {
    if (command != nullptr) command->setEnabled(enabled);
  }
  if (recentMenu != nullptr) recentMenu->menuAction()->setEnabled(enabled);
  if (cancelWorkAction_ != nullptr) cancelWorkAction_->setEnabled(!enabled);
  for (QShortcut* shortcut : busyShortcuts_) shortcut->setEnabled(!enabled);
}

void AppDelegate::workFinished() {
  setConflictingCommandsEnabled(true);
  if (closeAfterWork_ && window != nullptr) {
    closeAfterWork_ = false;
    window->close();
  }
}

}  // namespace qelp
