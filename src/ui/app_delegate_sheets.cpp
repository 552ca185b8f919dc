// The four effect sheets of AppDelegate.
//
// Two presentations, chosen by the system's minor version. Completion style
// (above 8): the sheet is window-modal and the operations run in the OK
// action. Did-end style: the sheet is application-modal, and dismissing it
// runs the sheet's did-end method, where the resample, AM and FM operations
// run. The order of dismissal and operation follows each style exactly: the
// FM and HD sheets stay visible while their operation runs in the completion
// style, the others are gone first.

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>

#include "core/alerts.h"
#include "core/log.h"
#include "dsp/operations.h"
#include "dsp/sheet_rules.h"
#include "ui/app_delegate.h"
#include "ui/field_values.h"
#include "ui/form_loader.h"
#include "ui/message_box_presenter.h"
#include "ui/operation_labels.h"

namespace qelp {
namespace {

template <typename T>
T* control(QObject* panel, const char* name) {
  T* found = panel->findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) logf("Sheet %s has no %s\n", qPrintable(panel->objectName()), name);
  return found;
}

// Escape and the window's close button mean Cancel, so that a sheet is never
// dismissed behind its Cancel action's back.
class CancelOnClose final : public QObject {
 public:
  CancelOnClose(QDialog* panel, std::function<void()> cancel)
      : QObject(panel), cancel_(std::move(cancel)) {
    panel->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      cancel_();
      return true;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      cancel_();
      return true;
    }
    return false;
  }

 private:
  std::function<void()> cancel_;
};

}  // namespace

// Shared lifecycle.

bool AppDelegate::ensureSheet(QDialog*& panel, const char* name) {
  if (panel != nullptr) return true;
  QWidget* form = loadForm(QString::fromLatin1(name), window);
  panel = qobject_cast<QDialog*>(form);
  if (panel == nullptr) {
    delete form;
    return false;
  }
  panel->setObjectName(QString::fromLatin1(name));
  return true;
}

void AppDelegate::showSheet(QDialog* panel) {
  panel->setWindowModality(sheetsUseCompletion() ? Qt::WindowModal : Qt::ApplicationModal);
  panel->show();
  panel->raise();
  panel->activateWindow();
}

void AppDelegate::dismissSheet(QDialog* panel, DidEnd didEnd) {
  panel->hide();
  if (!sheetsUseCompletion()) (this->*didEnd)(panel, 0, nullptr);
}

bool AppDelegate::takeSnapshot() {
  soundWillChange();
  const BufferView view = app_.current();
  if (ustruct.make_revert(view.fBuffer, view.fBuffersize)) return true;
  soundChanged(SoundChange::unchanged());
  // Running the operation now would leave revert pointing at an older sound.
  alertPresenter().showAlert(AlertStyle::Warning, kWarningTitle, kOutOfMemory);
  return false;
}

void AppDelegate::report(const OpResult& result) {
  if (!result.ok()) alertPresenter().showAlert(AlertStyle::Warning, kWarningTitle, result.error);
}

// Resample.

void AppDelegate::bindResampleOutlets() {
  resamplingTextField = control<QLineEdit>(resamplePanel, "resamplingTextField");
  resamplingOkButton = control<QPushButton>(resamplePanel, "resamplingOkButton");
  resamplingCancelButton = control<QPushButton>(resamplePanel, "resamplingCancelButton");
  connect(resamplingOkButton, &QPushButton::clicked, this,
          [this] { resamplingOkButtonPressed(resamplingOkButton); });
  connect(resamplingCancelButton, &QPushButton::clicked, this,
          [this] { resamplingCancelButtonPressed(resamplingCancelButton); });
  new CancelOnClose(resamplePanel, [this] { resamplingCancelButtonPressed(nullptr); });
}

void AppDelegate::ResampleDialog(QObject*) {
  if (app_.fBuffersize() == 0) return;
  if (resamplePanel == nullptr) {
    if (!ensureSheet(resamplePanel, "resamplePanel")) return;
    bindResampleOutlets();
  }
  if (sheetsUseCompletion()) logf("Resample sheet\n");
  showSheet(resamplePanel);
}

void AppDelegate::runResample() {
  // The limits are checked before the snapshot, so a refused factor leaves
  // both the buffer and the previous snapshot as they were.
  const OpResult allowed = canResample(app_, app_.rvalue);
  if (!allowed.ok()) {
    report(allowed);
    return;
  }
  if (!takeSnapshot()) return;
  emit operationStarting(QStringLiteral("resampleBuffer"));
  finishOperation(resampleLabel(app_.rvalue), resampleBuffer(app_, app_.rvalue));
}

void AppDelegate::resamplingOkButtonPressed(QObject*) {
  app_.rvalue = floatValue(resamplingTextField);
  logf("rvalue = %f\n", static_cast<double>(app_.rvalue));
  app_.doResampling = true;
  if (sheetsUseCompletion()) {
    dismissSheet(resamplePanel, &AppDelegate::resampleSheetDidEnd);
    runResample();
  } else {
    dismissSheet(resamplePanel, &AppDelegate::resampleSheetDidEnd);
  }
}

void AppDelegate::resamplingCancelButtonPressed(QObject*) {
  app_.doResampling = false;
  if (sheetsUseCompletion()) logf("Resample cancelled\n");
  dismissSheet(resamplePanel, &AppDelegate::resampleSheetDidEnd);
  if (!sheetsUseCompletion()) logf("Resample cancelled\n");
}

void AppDelegate::resampleSheetDidEnd(QDialog*, int64_t, void*) {
  logf("Resample sheet ended, rvalue = %f\n", static_cast<double>(app_.rvalue));
  if (app_.doResampling) runResample();
  logf("Resampling done: %ld samples\n", static_cast<long>(app_.fBuffersize()));
  app_.doResampling = false;
}

// AM.

void AppDelegate::bindAmOutlets() {
  amFreqTextField = control<QLineEdit>(amPanel, "amFreqTextField");
  amIndexTextField = control<QLineEdit>(amPanel, "amIndexTextField");
  amSegment = control<QWidget>(amPanel, "amSegment");
  amOkButton = control<QPushButton>(amPanel, "amOkButton");
  amCancelButton = control<QPushButton>(amPanel, "amCancelButton");
  connect(amOkButton, &QPushButton::clicked, this, [this] { amOkButtonPressed(amOkButton); });
  connect(amCancelButton, &QPushButton::clicked, this,
          [this] { amCancelButtonPressed(amCancelButton); });
  new CancelOnClose(amPanel, [this] { amCancelButtonPressed(nullptr); });
}

void AppDelegate::AMDialog(QObject*) {
  if (app_.fBuffersize() == 0) return;
  if (amPanel == nullptr) {
    if (!ensureSheet(amPanel, "amPanel")) return;
    bindAmOutlets();
  }
  showSheet(amPanel);
}

void AppDelegate::runAm() {
  const int segment = selectedSegment(amSegment);
  if (!app_.doAM) return;
  if (!takeSnapshot()) return;
  switch (segment) {
    case 0:
      emit operationStarting(QStringLiteral("amBuffer"));
      finishOperation(amLabel(segment, app_.amcfvalue, app_.amindexvalue),
                      amBuffer(app_, app_.amcfvalue, app_.amindexvalue));
      break;
    case 1:
      emit operationStarting(QStringLiteral("ssbmBuffer"));
      finishOperation(amLabel(segment, app_.amcfvalue, app_.amindexvalue),
                      ssbmBuffer(app_, false, app_.amcfvalue, app_.amindexvalue));
      break;
    case 2:
      emit operationStarting(QStringLiteral("ssbmBuffer"));
      finishOperation(amLabel(segment, app_.amcfvalue, app_.amindexvalue),
                      ssbmBuffer(app_, true, app_.amcfvalue, app_.amindexvalue));
      break;
    default:
      soundChanged(SoundChange::operation({}));
      break;  // no segment selected: the snapshot stands, nothing runs
  }
}

void AppDelegate::amOkButtonPressed(QObject*) {
  app_.amcfvalue = floatValue(amFreqTextField);
  app_.amindexvalue = floatValue(amIndexTextField);
  app_.doAM = modulationEntriesValid(app_.amcfvalue, app_.amindexvalue);
  dismissSheet(amPanel, &AppDelegate::amSheetDidEnd);
  if (sheetsUseCompletion()) runAm();
}

void AppDelegate::amCancelButtonPressed(QObject*) {
  if (sheetsUseCompletion()) logf("AM cancelled\n");
  dismissSheet(amPanel, &AppDelegate::amSheetDidEnd);
  if (!sheetsUseCompletion()) logf("AM cancelled\n");
}

void AppDelegate::amSheetDidEnd(QDialog*, int64_t, void*) {
  runAm();
  logf("AM sheet ended\n");
  app_.doAM = false;
}

// FM.

void AppDelegate::bindFmOutlets() {
  fmFreqTextField = control<QLineEdit>(fmPanel, "fmFreqTextField");
  fmIndexTextField = control<QLineEdit>(fmPanel, "fmIndexTextField");
  fmLpfTextField = control<QLineEdit>(fmPanel, "fmLpfTextField");
  fmOkButton = control<QPushButton>(fmPanel, "fmOkButton");
  fmCancelButton = control<QPushButton>(fmPanel, "fmCancelButton");
  connect(fmOkButton, &QPushButton::clicked, this, [this] { fmOkButtonPressed(fmOkButton); });
  connect(fmCancelButton, &QPushButton::clicked, this,
          [this] { fmCancelButtonPressed(fmCancelButton); });
  new CancelOnClose(fmPanel, [this] { fmCancelButtonPressed(nullptr); });
}

void AppDelegate::FMDialog(QObject*) {
  if (app_.fBuffersize() == 0) return;
  if (fmPanel == nullptr) {
    if (!ensureSheet(fmPanel, "fmPanel")) return;
    bindFmOutlets();
  }
  showSheet(fmPanel);
}

float AppDelegate::readEnvelopeRate() {
  std::vector<HeldEntry> held;
  const float rate = holdEnvelopeRate(floatValue(fmLpfTextField), held);
  for (const HeldEntry& h : held) setFloatValue(fmLpfTextField, h.value);
  return rate;
}

void AppDelegate::runFm(float envRate) {
  if (!app_.doFM) return;
  if (!takeSnapshot()) return;
  emit operationStarting(QStringLiteral("pmBuffer"));
  finishOperation(pmLabel(app_.fmcfvalue, app_.fmindexvalue, envRate),
                  pmBuffer(app_, app_.fmcfvalue, app_.fmindexvalue, envRate));
}

void AppDelegate::fmOkButtonPressed(QObject*) {
  app_.fmcfvalue = floatValue(fmFreqTextField);
  app_.fmindexvalue = floatValue(fmIndexTextField);
  app_.doFM = modulationEntriesValid(app_.fmcfvalue, app_.fmindexvalue);
  if (sheetsUseCompletion()) {
    runFm(readEnvelopeRate());
    dismissSheet(fmPanel, &AppDelegate::fmSheetDidEnd);
  } else {
    dismissSheet(fmPanel, &AppDelegate::fmSheetDidEnd);
  }
}

void AppDelegate::fmCancelButtonPressed(QObject*) {
  if (sheetsUseCompletion()) logf("FM cancelled\n");
  dismissSheet(fmPanel, &AppDelegate::fmSheetDidEnd);
  if (!sheetsUseCompletion()) logf("FM cancelled\n");
}

void AppDelegate::fmSheetDidEnd(QDialog*, int64_t, void*) {
  const float envRate = readEnvelopeRate();
  runFm(envRate);
  logf("FM sheet ended, envelope rate %f\n", static_cast<double>(envRate));
  app_.doFM = false;
}

// HD.

void AppDelegate::bindHdOutlets() {
  hdSegment = control<QWidget>(hdPanel, "hdSegment");
  hdHpSegment = control<QWidget>(hdPanel, "hdHpSegment");
  hdMixSlider = control<QSlider>(hdPanel, "hdMixSlider");
  hdHpfSlopeTextField = control<QLineEdit>(hdPanel, "hdHpfSlopeTextField");
  hdHpfAttackTextField = control<QLineEdit>(hdPanel, "hdHpfAttackTextField");
  hdCompTextField = control<QLineEdit>(hdPanel, "hdCompTextField");
  hdKneeTextField = control<QLineEdit>(hdPanel, "hdKneeTextField");
  hdScaleCheckBox = control<QCheckBox>(hdPanel, "hdScaleCheckBox");
  hdOkButton = control<QPushButton>(hdPanel, "hdOkButton");
  hdCancelButton = control<QPushButton>(hdPanel, "hdCancelButton");
  connect(hdOkButton, &QPushButton::clicked, this, [this] { hdOkButtonPressed(hdOkButton); });
  connect(hdCancelButton, &QPushButton::clicked, this,
          [this] { hdCancelButtonPressed(hdCancelButton); });
  new CancelOnClose(hdPanel, [this] { hdCancelButtonPressed(nullptr); });
}

void AppDelegate::HDDialog(QObject*) {
  if (app_.fBuffersize() == 0) return;
  if (hdPanel == nullptr) {
    if (!ensureSheet(hdPanel, "hdPanel")) return;
    bindHdOutlets();
  }
  showSheet(hdPanel);
}

void AppDelegate::hdOkButtonPressed(QObject*) {
  HdParams entries;
  entries.two = isSegmentSelected(hdSegment, 0);
  entries.four = isSegmentSelected(hdSegment, 1);
  entries.hpMode = 0;
  for (int segment = 0; segment < 3; ++segment) {
    if (isSegmentSelected(hdHpSegment, segment)) entries.hpMode = segment;
  }
  entries.hpfSlope = doubleValue(hdHpfSlopeTextField);
  entries.hpfAttack = intValue(hdHpfAttackTextField);
  entries.mix = sliderFloatValue(hdMixSlider);
  entries.scale = hdScaleCheckBox != nullptr && hdScaleCheckBox->checkState() != Qt::Unchecked;
  entries.knee = floatValue(hdKneeTextField);
  entries.comp = floatValue(hdCompTextField);

  std::vector<HeldEntry> held;
  const HdParams params = holdHdEntries(entries, held);
  for (const HeldEntry& h : held) {
    QLineEdit* field = h.entry == "attack"        ? hdHpfAttackTextField
                       : h.entry == "slope"       ? hdHpfSlopeTextField
                       : h.entry == "knee"        ? hdKneeTextField
                       : h.entry == "compression" ? hdCompTextField
                                                  : nullptr;
    setFloatValue(field, h.value);
  }

  if ((params.two || params.four) && takeSnapshot()) {
    emit operationStarting(QStringLiteral("hd"));
    finishOperation(hdLabel(params.two, params.four, params.mix), hd(app_, params));
  }
  if (sheetsUseCompletion()) logf("HD done\n");
  dismissSheet(hdPanel, &AppDelegate::hdSheetDidEnd);
}

void AppDelegate::hdCancelButtonPressed(QObject*) {
  if (sheetsUseCompletion()) logf("HD cancelled\n");
  dismissSheet(hdPanel, &AppDelegate::hdSheetDidEnd);
  if (!sheetsUseCompletion()) logf("HD cancelled\n");
}

void AppDelegate::hdSheetDidEnd(QDialog*, int64_t, void*) {}

}  // namespace qelp
