// SPDX-License-Identifier: MIT
// Crash recovery in AppDelegate: after each change of the sound that leaves
// it unsaved, a copy goes to the recovery file in the background; a clean
// save or quit removes it; the next start offers to bring it back. SIGTERM
// and SIGHUP write the copy at once and then end the process.

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <new>
#include <utility>

#include "core/alerts.h"
#include "core/log.h"
#include "files/audio_file_reader.h"
#include "playback/playback.h"
#include "ui/app_delegate.h"
#include "ui/background_work.h"
#include "ui/termination_signals.h"

namespace qelp {
namespace {

// A restore's result as it leaves the worker.
struct RecoveredOnWorker {
  FileLoad load;
};

}  // namespace

QMessageBox* AppDelegate::recoveryPrompt() const {
  return recoveryPrompt_.data();
}

void AppDelegate::keepRecoveryCopy() {
  if (!recoveryArmed_) return;
  const BufferView view = app_.current();
  if (!history_.unsaved() || view.fBuffersize == 0) {
    if (std::exchange(recoveryWritten_, false)) recovery_->remove();
    recoveryGeneration_ = app_.buffer.generation();
    return;
  }
  // The same publication is on disk already (or on its way there).
  if (app_.buffer.generation() == recoveryGeneration_ && recoveryWritten_) return;
  std::shared_ptr<const std::vector<float>> copy;
  try {
    copy = std::make_shared<const std::vector<float>>(view.fBuffer,
                                                      view.fBuffer + view.fBuffersize);
  } catch (const std::bad_alloc&) {
    // No copy this time; the sound itself is untouched.
    logf("recovery copy skipped: not enough memory\n");
    return;
  }
  recovery_->write(std::move(copy), {app_.R, soundFilePath_, history_.current().name});
  recoveryGeneration_ = app_.buffer.generation();
  recoveryWritten_ = true;
}

void AppDelegate::offerRecovery() {
  // A window that does not keep the copy leaves it to the one that does.
  const std::optional<FoundRecovery> found =
      recovery_->owns() ? RecoveryFile::find(recovery_->folder()) : std::nullopt;
  if (!found || window == nullptr) {
    recoveryArmed_ = true;
    return;
  }
  const QString name = found->info.sourceName.empty()
                           ? tr("a sound")
                           : QString::fromStdString(found->info.sourceName);
  auto* box = new QMessageBox(QMessageBox::Question, tr("qelp"),
                              tr("qelp ended without saving the changes to %1.").arg(name),
                              QMessageBox::NoButton, window);
  box->setObjectName(QStringLiteral("recoveryPrompt"));
  box->setInformativeText(tr("Restore the unsaved sound? Discard removes the copy."));
  QPushButton* restore = box->addButton(tr("&Restore"), QMessageBox::AcceptRole);
  restore->setObjectName(QStringLiteral("restoreButton"));
  box->addButton(QMessageBox::Discard)->setText(tr("&Discard"));
  box->setDefaultButton(restore);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::finished, this, [this, box, restore, found = *found] {
    const bool restoring = box->clickedButton() == restore;
    box->deleteLater();
    recoveryPrompt_ = nullptr;
    if (restoring) {
      restoreRecovery(found);
    } else {
      recovery_->removeNow();
      recoveryOfferEnded();
    }
  });
  recoveryPrompt_ = box;
  // Once the event loop runs, so that the window is there to hold it.
  QTimer::singleShot(0, box, [box] { box->open(); });
}

void AppDelegate::restoreRecovery(const FoundRecovery& found) {
  const std::string path = found.soundPath;
  const double rate = app_.R;
  const AudioStreamBasicDescription format = app_.streamFormat;
  const bool started = work_->start(
      [path, rate, format](const WorkControl&) {
        // Read as it was written, with no normalize: the sound comes back as it was.
        return RecoveredOnWorker{readSoundFile(path, rate, format, RunRate::Fixed)};
      },
      [this, found](RecoveredOnWorker&& restored) {
        if (!restored.load.block) {
          // The copy stays where it is until the next change replaces it.
          PostError(restored.load.alert, restored.load.reason);
        } else {
          soundWillChange();
          app_.buffer.replace(std::move(*restored.load.block));
          loadingPath_ = found.info.sourcePath;
          // What is on disk is this very sound: no second copy.
          recoveryGeneration_ = app_.buffer.generation();
          recoveryWritten_ = true;
          resetMeter();
          soundChanged(SoundChange::recovered(found.info.sourceName));
          logf("restored the recovery copy %s\n", found.soundPath.c_str());
        }
        recoveryOfferEnded();
      },
      BackgroundWork::Leaving::Allowed);
  if (!started) recoveryOfferEnded();
}

void AppDelegate::recoveryOfferEnded() {
  recoveryArmed_ = true;
  for (std::function<void()>& open : std::exchange(afterRecoveryOffer_, {})) open();
}

void AppDelegate::endCleanlyOnSignals() {
  const int fd = watchTerminationSignals();
  if (fd < 0) {
    logf("SIGTERM and SIGHUP are not watched: no pipe\n");
    return;
  }
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
    if (const int signal = takeTerminationSignal(fd); signal != 0) handleTerminationSignal(signal);
  });
}

void AppDelegate::handleTerminationSignal(int signal) {
  const BufferView view = app_.current();
  if (history_.unsaved() && view.fBuffersize > 0) {
    // Written here, on the main thread, where the buffer cannot change under the write.
    const OpResult written = recovery_->writeNow(
        {view.fBuffer, static_cast<size_t>(view.fBuffersize)},
        {app_.R, soundFilePath_, history_.current().name});
    if (written.ok()) {
      logInfo("signal %d: the unsaved sound is kept in %s\n", signal,
              recovery_->soundPath().c_str());
    } else {
      logInfo("signal %d: the recovery copy could not be written: %s\n", signal,
              written.error.c_str());
    }
  }
  playback_.stop();
  signalExit(signal);
}

}  // namespace qelp
