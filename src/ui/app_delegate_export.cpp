// SPDX-License-Identifier: MIT
// File > Export… in AppDelegate: the dialog's choices, the clip question
// before an export that would lose the samples beyond ±1, and the writing on
// the worker. A failure names the file and says why; the old file stays.

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <string>
#include <utility>

#include "core/alerts.h"
#include "core/log.h"
#include "dsp/gain.h"
#include "files/export_file.h"
#include "ui/app_delegate.h"
#include "ui/background_work.h"
#include "ui/dialog_folders.h"
#include "ui/export_dialog.h"
#include "ui/message_box_presenter.h"

namespace qelp {
namespace {

// The level Normalize takes a clipping sound to before an export.
constexpr double kExportPeakDbfs = -0.1;

// A refusal made before writing and the writer's own result travel in the same field, so the
// completion has one check to make.
struct ExportedOnWorker {
  OpResult result;
};

// Paths are kept as bytes in the file system's encoding, hence decodeName; the folder is dropped,
// so "/tmp/a/song.wav" gives "song.wav".
QString fileNameOf(const std::string& path) {
  return QFileInfo(QFile::decodeName(path.c_str())).fileName();
}

}  // namespace

// Nothing here waits: open() returns at once, and the work goes on from the dialog's finished
// signal through exportChosen to startExport.
void AppDelegate::exportAction(QObject*) {
  if (!mayStartWork(tr("Export"))) return;
  // The file receives the samples held now, whatever happens meanwhile.
  std::shared_ptr<const std::vector<float>> copy = copyOfSound();
  // Null means an empty sound or no memory for the copy; copyOfSound has already shown the alert
  // for the latter.
  if (copy == nullptr) return;
  QFileDialog* dialog = makeExportDialog(window, app_.R);
  connect(dialog, &QDialog::finished, this, [this, dialog, copy](int result) {
    const std::optional<ExportChoice> choice =
        result == QDialog::Accepted ? exportChoiceOf(dialog) : std::nullopt;
    // The pointer is cleared only if it still names this dialog, so that a later one is not
    // forgotten.
    if (currentFileDialog_ == dialog) currentFileDialog_ = nullptr;
    // Hidden first, because exportChosen may put up an alert or the clip question; deleted later,
    // because this runs inside the dialog's own signal.
    dialog->hide();
    dialog->deleteLater();
    if (choice) exportChosen(*choice, copy);
  });
  currentFileDialog_ = dialog;
  dialog->open();
}

// The format is checked before the clipping, so nobody is asked about an export that cannot be
// written anyway.
void AppDelegate::exportChosen(const ExportChoice& choice,
                               std::shared_ptr<const std::vector<float>> copy) {
  rememberDialogFolder(DialogFolder::kSave, QFile::decodeName(choice.name.path.c_str()));
  // This rate serves the check alone; startExport hands on the sound's rate and the chosen target
  // separately.
  const double rate = exportRate(choice.format, app_.R, choice.targetRate);
  if (const std::optional<std::string> problem = formatProblem(choice.format, rate)) {
    alertPresenter().showAlert(
        AlertStyle::Warning, kWarningTitle,
        tr("“%1” cannot be written as chosen.").arg(fileNameOf(choice.name.path)).toStdString(),
        *problem);
    return;
  }
  if (!clipsBeyondFullScale(choice.format)) {
    startExport(choice, std::move(copy), false);
    return;
  }
  // Counted in the copy, not the window's buffer, so the warning describes the samples that will
  // be written.
  const ClipCount count = countClipped(*copy);
  if (count.clipped == 0) {
    startExport(choice, std::move(copy), false);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Warning, tr("qelp"),
                              QString::fromStdString(clipWarning(count)), QMessageBox::Cancel,
                              window);
  box->setObjectName(QStringLiteral("clipPrompt"));
  box->setInformativeText(
      tr("%1 keeps no samples beyond full scale.")
          .arg(QString::fromLatin1(exportTypeName(choice.format.type))));
  QPushButton* normalize = box->addButton(tr("&Normalize to −0.1 dBFS"), QMessageBox::AcceptRole);
  normalize->setObjectName(QStringLiteral("normalizeButton"));
  QPushButton* anyway = box->addButton(tr("&Export Anyway"), QMessageBox::DestructiveRole);
  anyway->setObjectName(QStringLiteral("exportAnywayButton"));
  box->setDefaultButton(normalize);
  box->setWindowModality(Qt::WindowModal);
  // The choice and the copy are captured by value, since this function has returned by the time a
  // button is pressed.
  connect(box, &QMessageBox::finished, this, [this, box, normalize, anyway, choice, copy] {
    QAbstractButton* clicked = box->clickedButton();
    box->deleteLater();
    // Cancel or closing the box matches neither button, so nothing is written and the copy is let
    // go.
    if (clicked == normalize || clicked == anyway) startExport(choice, copy, clicked == normalize);
  });
  box->open();
}

void AppDelegate::startExport(const ExportChoice& choice,
                              std::shared_ptr<const std::vector<float>> copy, bool normalize) {
  // Asked again, since another job may have started while the dialog or the clip question stood
  // open.
  if (!mayStartWork(tr("Export"))) return;
  const double rate = app_.R;
  work_->start(
      [choice, copy, rate, normalize](const WorkControl& control) {
        // A span owns nothing: the captured copy, or the vector declared outside the branch below,
        // must live until exportSoundFile returns.
        std::span<const float> samples = *copy;
        // Normalize scales a copy for the file; the sound in the window stays as it is.
        std::vector<float> scaled;
        if (normalize) {
          try {
            // Normalizing needs a second block as large as the sound; running out of memory
            // becomes a refusal that the completion reports.
            scaled.resize(copy->size());
          } catch (const std::bad_alloc&) {
            return ExportedOnWorker{OpResult::refused(kOutOfMemory)};
          }
          // −0.1 dBFS is about 0.989 of full scale, so a peak of 2.0 is scaled by about 0.494. The
          // job's control is not passed here, only to the export below.
          const DspStatus status =
              gainKernel(*copy, scaled, rate, GainMode::peak, kExportPeakDbfs, 0, kNoControl);
          if (status != DspStatus::ok) {
            return ExportedOnWorker{OpResult::refused("the sound could not be normalized")};
          }
          samples = scaled;
        }
        ExportRequest request;
        request.path = choice.name.path;
        request.samples = samples;
        request.rate = rate;
        request.targetRate = choice.targetRate;
        request.format = choice.format;
        request.dither = choice.dither;
        request.control = control;
        return ExportedOnWorker{exportSoundFile(request)};
      },
      [this, choice, normalize](ExportedOnWorker&& exported) {
        const QString name = fileNameOf(choice.name.path);
        if (!exported.result.ok()) {
          PostError(tr("QELP CAN'T EXPORT TO THE FILE:\n%1").arg(name).toStdString(),
                    exported.result.error);
          return;
        }
        // Both values go into one arg call, so a file name containing "%2" is left as it is.
        // Unlike a save, an export does not call soundSaved: the sound's unsaved state is
        // untouched.
        QString notice = tr("Exported %1 (%2)").arg(name, QString::fromUtf8(
                                                              exportTypeName(choice.format.type)));
        if (normalize) notice += tr(", normalized to −0.1 dBFS");
        if (!choice.name.replacedExtension.empty()) {
          notice += tr("; a %1 file ends in .%2, not .%3")
                        .arg(QString::fromUtf8(exportTypeName(choice.format.type)),
                             QString::fromLatin1(exportExtension(choice.format.type)),
                             QString::fromStdString(choice.name.replacedExtension));
        }
        showNotice(notice);
      });
}

}  // namespace qelp
