// SPDX-License-Identifier: MIT
// The open and save commands of AppDelegate.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <algorithm>
#include <new>
#include <utility>

#include "core/alerts.h"
#include "core/log.h"
#include "core/op_result.h"
#include "files/audio_file_writer.h"
#include "files/open_command.h"
#include "ui/app_delegate.h"
#include "ui/audio_file_name.h"
#include "ui/background_work.h"
#include "ui/dialog_folders.h"
#include "ui/message_box_presenter.h"
#include "ui/qelp_settings.h"
#include "ui/save_back.h"
#include "ui/save_file_types.h"

namespace qelp {
namespace {

// Qt's own dialog, since the native ones take no extra controls.
QFileDialog* makeOpenDialog(QWidget* parent, const QString& title) {
  auto* dialog = new QFileDialog(parent, title);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  restoreDialogFolder(dialog, DialogFolder::kOpen);
  return dialog;
}

// Puts the extra controls below the dialog's own, across its whole width.
void addAccessory(QFileDialog* dialog, QWidget* accessory) {
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
    grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (dialog->layout() != nullptr) {
    dialog->layout()->addWidget(accessory);
  }
}

// The channels File > Import offers beside Mix.
constexpr int kImportChannelChoices = 8;

// A load's result as it leaves the worker.
struct LoadedOnWorker {
  PreparedLoad prepared;
  bool cancelled = false;  // the cancel flag was set when the read ended
};

// A save's result as it leaves the worker.
struct SavedOnWorker {
  OpResult result;
  bool cancelled = false;  // asked to stop while writing: the file is whole all the same
};

std::string chosenPath(const QFileDialog* dialog) {
  const QStringList files = dialog->selectedFiles();
  return files.isEmpty() ? std::string() : files.first().toStdString();
}

}  // namespace

void AppDelegate::OpenDialog(QObject*) {
  QFileDialog* dialog = makeOpenDialog(window, tr("Open"));
  auto* accessory = new QWidget(dialog);
  auto* row = new QHBoxLayout(accessory);
  row->setContentsMargins(0, 0, 0, 0);
  auto* swapBox = new QCheckBox(tr("Swap Bytes"), accessory);
  auto* normBox = new QCheckBox(tr("Normalize"), accessory);
  swapBox->setObjectName(QStringLiteral("swapBytesCheckBox"));
  normBox->setObjectName(QStringLiteral("normalizeCheckBox"));
  row->addWidget(swapBox);
  row->addWidget(normBox);
  row->addStretch();
  addAccessory(dialog, accessory);
  dialog->setWindowModality(Qt::WindowModal);
  logf("Dialog initialized\n");
  connect(dialog, &QDialog::finished, this, [this, dialog, swapBox, normBox](int result) {
    openDialogFinished(dialog, swapBox, normBox, result);
  });
  currentFileDialog_ = dialog;
  dialog->open();
}

void AppDelegate::openDialogFinished(QFileDialog* dialog, QCheckBox* swapBox, QCheckBox* normBox,
                                     int result) {
  swapRaw = swapBox->isChecked() ? 1 : 0;
  norm = normBox->isChecked() ? 1 : 0;
  const std::string path = result == QDialog::Accepted ? chosenPath(dialog) : std::string();
  if (currentFileDialog_ == dialog) currentFileDialog_ = nullptr;
  dialog->deleteLater();
  if (path.empty()) return;
  rememberDialogFolder(DialogFolder::kOpen, QString::fromStdString(path));
  openFromPath(path, swapRaw != 0, norm != 0);
}

void AppDelegate::openFromPath(const std::string& path, bool swap, bool normalize) {
  startLoad(loadRequest(app_, path, swap, normalize), /*noteRecent=*/true);
}

void AppDelegate::startLoad(const LoadRequest& request, bool noteRecent) {
  // One job at a time: a drop or an Open Recent item that arrives while one
  // runs is refused, with a word, as the commands are disabled meanwhile.
  if (working()) {
    logf("open refused while busy: %s\n", request.path.c_str());
    mayStartWork(tr("Open"));
    return;
  }
  const QString name = QFileInfo(QFile::decodeName(request.path.c_str())).fileName();
  whenSoundMayGo(tr("opening %1").arg(name),
                 [this, request, noteRecent] { launchLoad(request, noteRecent); });
}

void AppDelegate::launchLoad(const LoadRequest& request, bool noteRecent) {
  if (!mayStartWork(tr("Open"))) return;
  // Two halves: the request has copied what it needs from app_; the reading,
  // on the worker, touches nothing of the window's; the completion publishes,
  // alerts and updates the window.
  work_->start(
      [request](const WorkControl& control) {
        // The read stops between its blocks on a cancel; one that does not
        // answer soon (a stalled source) is left, and its block thrown away.
        LoadRequest controlled = request;
        controlled.control = control;
        PreparedLoad prepared = loadAndNormalize(controlled);
        const bool cancelled = prepared.cancelled || control.cancelled();
        return LoadedOnWorker{std::move(prepared), cancelled};
      },
      [this, path = request.path, normalize = request.norm, byContent = request.byContent,
       noteRecent](LoadedOnWorker&& loaded) {
        if (loaded.cancelled) {
          // Buffer, snapshot, title and status line stay as they were.
          logf("open cancelled\n");
          return;
        }
        // The overview builders stop before the published block can be freed.
        // The open command logs the route, the status line, the path and the count.
        soundWillChange();
        const OpenOutcome outcome = publishLoad(app_, std::move(loaded.prepared));
        if (outcome.statusLine) string = *outcome.statusLine;
        maxval = outcome.maxval;
        finishLoad(path, outcome.loaded);
        soundLoaded(path, outcome.loaded, outcome.maxval, normalize);
        if (outcome.loaded && noteRecent) noteRecentFile(path);
        showLoadNotice(path, outcome, byContent);
      },
      // A read blocked on a stalled source must not hold a Cancel or a quit.
      BackgroundWork::Leaving::Allowed);
}

void AppDelegate::showLoadNotice(const std::string& path, const OpenOutcome& outcome,
                                 bool byContent) {
  if (!outcome.loaded) return;
  // What the decoder did ("song.flac: 24-bit FLAC, 2 channels mixed, 44100 →
  // 48000 Hz, 3:12.4"), what the reader says of the load (bytes left over,
  // non-finite samples), and what the raw route could have done better.
  const QString name = QFileInfo(QFile::decodeName(path.c_str())).fileName();
  QString text;
  bool bareName = false;
  if (!outcome.importSummary.empty()) {
    text = QString::fromStdString(outcome.importSummary);
  } else if (byContent) {
    // No container claimed the content.
    text = name + tr(": read as raw 32-bit floats");
  } else {
    text = name;
    bareName = true;
  }
  for (const std::string* extra : {&outcome.warning, &outcome.note}) {
    if (extra->empty()) continue;
    text += (bareName ? QStringLiteral(": ") : QStringLiteral("; ")) + QString::fromStdString(*extra);
    bareName = false;
  }
  // A plain load says no more than the status line does already.
  if (!bareName) showNotice(text);
}

void AppDelegate::ImportDialog(QObject*) {
  QFileDialog* dialog = makeOpenDialog(window, tr("Import"));
  auto* accessory = new QWidget(dialog);
  auto* row = new QHBoxLayout(accessory);
  row->setContentsMargins(0, 0, 0, 0);
  auto* channelBox = new QComboBox(accessory);
  channelBox->setObjectName(QStringLiteral("importChannelBox"));
  channelBox->addItem(tr("Mix"), 0);
  for (int c = 1; c <= kImportChannelChoices; ++c) channelBox->addItem(QString::number(c), c);
  const int remembered = openQelpSettings()->value(QStringLiteral("import/channel"), 0).toInt();
  channelBox->setCurrentIndex(std::max(0, channelBox->findData(remembered)));
  auto* normBox = new QCheckBox(tr("Normalize"), accessory);
  normBox->setObjectName(QStringLiteral("normalizeCheckBox"));
  row->addWidget(new QLabel(tr("Channel:"), accessory));
  row->addWidget(channelBox);
  row->addWidget(normBox);
  row->addStretch();
  addAccessory(dialog, accessory);
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QDialog::finished, this, [this, dialog, channelBox, normBox](int result) {
    const std::string path = result == QDialog::Accepted ? chosenPath(dialog) : std::string();
    const int channel = channelBox->currentData().toInt();
    const bool normalize = normBox->isChecked();
    if (currentFileDialog_ == dialog) currentFileDialog_ = nullptr;
    dialog->deleteLater();
    if (path.empty()) return;
    openQelpSettings()->setValue(QStringLiteral("import/channel"), channel);
    rememberDialogFolder(DialogFolder::kOpen, QString::fromStdString(path));
    startLoad(importLoadRequest(app_, path, normalize, channel), /*noteRecent=*/true);
  });
  currentFileDialog_ = dialog;
  dialog->open();
}

void AppDelegate::classicOpenDialog(QObject*) {
  QFileDialog* dialog = makeOpenDialog(window, tr("Open as Raw Samples"));
  auto* swapBox = new QCheckBox(tr("Swap Bytes"), dialog);
  swapBox->setObjectName(QStringLiteral("swapBytesCheckBox"));
  addAccessory(dialog, swapBox);
  dialog->setWindowModality(Qt::ApplicationModal);
  currentFileDialog_ = dialog;
  const int result = dialog->exec();
  currentFileDialog_ = nullptr;
  const std::string path = result == QDialog::Accepted ? chosenPath(dialog) : std::string();
  const bool swap = swapBox->isChecked();
  delete dialog;
  if (path.empty()) return;
  rememberDialogFolder(DialogFolder::kOpen, QString::fromStdString(path));

  swapRaw = swap ? 1 : 0;
  // Every file is read as raw samples here, and always scaled; the file does
  // not go into Open Recent, whose items open as Open does.
  startLoad(loadRequest(app_, path, swapRaw != 0, true, /*rawOnly=*/true), /*noteRecent=*/false);
}

void AppDelegate::finishLoad(const std::string& path, bool loaded) {
  if (loaded) loadedFileName = QFileInfo(QString::fromStdString(path)).fileName();
  if (app_.fBuffersize() == 0) loadedFileName.clear();
  // The meter shows what plays, not what it showed before this load.
  resetMeter();
  updateWindowTitle();
}

std::shared_ptr<const std::vector<float>> AppDelegate::copyOfSound() {
  const BufferView view = app_.current();
  if (view.fBuffersize == 0) return nullptr;
  try {
    return std::make_shared<const std::vector<float>>(view.fBuffer,
                                                      view.fBuffer + view.fBuffersize);
  } catch (const std::bad_alloc&) {
    alertPresenter().showAlert(AlertStyle::Warning, kWarningTitle, kOutOfMemory);
    return nullptr;
  }
}

void AppDelegate::saveAction(QObject* sender) {
  const std::optional<AudioFileType> type = saveBackType(soundFilePath_);
  if (!type) {
    SaveAsAudioDialog(sender);
    return;
  }
  std::function<void()> then = std::exchange(afterSave_, {});
  if (!mayStartWork(tr("Save"))) return;
  std::shared_ptr<const std::vector<float>> copy = copyOfSound();
  if (copy == nullptr) return;
  afterSave_ = std::move(then);
  startSave(soundFilePath_, std::move(copy), app_.buffer.generation(),
            SaveName{soundFilePath_, {}}, *type);
}

void AppDelegate::SaveAsAudioDialog(QObject*) {
  // The file receives the samples held now, whatever happens to the buffer
  // while the dialog is open.
  std::shared_ptr<const std::vector<float>> copy = copyOfSound();
  if (copy == nullptr) {
    afterSave_ = {};
    return;
  }

  auto* dialog = new QFileDialog(window, tr("Save as Audio File"));
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(saveNameFilters());
  // The dialog adds the chosen type's extension to a name without one, so
  // that it asks before replacing the file that is really written.
  dialog->setDefaultSuffix(QString::fromLatin1(extensionOf(AudioFileType::kCaf)));
  connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
    dialog->setDefaultSuffix(QString::fromLatin1(extensionOf(typeOfNameFilter(filter))));
  });
  restoreDialogFolder(dialog, DialogFolder::kSave);
  dialog->setWindowModality(Qt::WindowModal);
  // The publication the copy came from: the saved file is the sound only while
  // the buffer still holds that publication.
  const uint64_t generation = app_.buffer.generation();
  connect(dialog, &QDialog::finished, this, [this, dialog, copy, generation](int result) {
    saveDialogFinished(dialog, copy, generation, result);
  });
  currentFileDialog_ = dialog;
  dialog->open();
}

void AppDelegate::saveDialogFinished(QFileDialog* dialog,
                                     std::shared_ptr<const std::vector<float>> copy,
                                     uint64_t generation, int result) {
  // Only this save may continue what the unsaved prompt held back, and only
  // once it has gone through.
  std::function<void()> then = std::exchange(afterSave_, {});
  const std::string chosen = result == QDialog::Accepted ? chosenPath(dialog) : std::string();
  const AudioFileType type = typeOfNameFilter(dialog->selectedNameFilter());
  if (currentFileDialog_ == dialog) currentFileDialog_ = nullptr;
  dialog->hide();
  dialog->deleteLater();
  if (chosen.empty()) return;
  rememberDialogFolder(DialogFolder::kSave, QString::fromStdString(chosen));

  const SaveName name = saveNameFor(chosen, type);
  if (name.path != chosen && name.replacedExtension.empty()) {
    logf("No audio file extension given: saving as %s\n", name.path.c_str());
  }
  if (!mayStartWork(tr("Save"))) return;
  afterSave_ = std::move(then);
  startSave(name.path, std::move(copy), generation, name, type);
}

void AppDelegate::startSave(const std::string& path,
                            std::shared_ptr<const std::vector<float>> copy, uint64_t generation,
                            const SaveName& name, AudioFileType type) {
  std::function<void()> then = std::exchange(afterSave_, {});
  // The writing touches nothing but the log and what it is handed (the copy,
  // the rate read here), so it runs on the worker; the completion reports.
  const double rate = app_.R;
  work_->start(
      [path, copy, rate](const WorkControl& control) {
        OpResult saved = saveAsAudioFile(path, *copy, rate);
        return SavedOnWorker{std::move(saved), control.cancelled()};
      },
      [this, path, generation, name, type, then](SavedOnWorker&& saved) {
        logf("%d no_err\n", saved.result.ok() ? 1 : 0);
        if (!saved.result.ok()) {
          PostError(saved.result.error);
          return;
        }
        soundSaved(path, generation);
        if (!name.replacedExtension.empty()) showNotice(replacedExtensionNotice(name, type));
        // A save cancelled while writing still wrote the file, but the user
        // asked to stay; what waited for the save runs once this job is over.
        if (then && !saved.cancelled && !history_.unsaved()) then();
      });
}

}  // namespace qelp
