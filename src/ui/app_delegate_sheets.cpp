// SPDX-License-Identifier: MIT
// The effect sheets of AppDelegate: one lifecycle, driven by a descriptor
// per sheet (kResample, kAm, kFm, kHd, kGain below).
//
// Two presentations, chosen by the system's minor version. Completion style
// (above 8): the sheet is window-modal and the operations run in the OK
// action. Did-end style: the sheet is application-modal, and dismissing it
// runs the sheet's did-end method, where the resample, AM and FM operations
// run. The order of dismissal and operation follows each style exactly: the
// FM and HD sheets stay visible while their operation runs in the completion
// style, the others are gone first. HD and Gain run in their OK action in
// both styles.
//
// An operation runs through the commands: its entries are read and checked
// on the main thread (a refusal says why in the warning alert, an entry held
// to its range is written back into its field and named in the status line),
// the command computes on the background runner while the window paints and
// playback goes on, and its result is committed on the main thread. A sheet
// that stays up while its operation runs is dismissed once the result is in;
// its Cancel (or Escape) then cancels the operation.

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/command_check.h"
#include "commands/command_commit.h"
#include "commands/command_compute.h"
#include "commands/command_label.h"
#include "commands/command_log.h"
#include "core/alerts.h"
#include "core/log.h"
#include "ui/app_delegate.h"
#include "ui/background_work.h"
#include "ui/field_values.h"
#include "ui/form_loader.h"
#include "ui/message_box_presenter.h"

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

// The name each operation is announced with (operationStarting).
const char* operationName(const Command& command) {
  struct Names {
    const char* operator()(const ResampleParams&) const { return "resampleBuffer"; }
    const char* operator()(const AmParams&) const { return "amBuffer"; }
    const char* operator()(const SidebandParams&) const { return "ssbmBuffer"; }
    const char* operator()(const PmParams&) const { return "pmBuffer"; }
    const char* operator()(const HdParams&) const { return "hd"; }
    const char* operator()(const GainParams&) const { return "gainBuffer"; }
    const char* operator()(const RevertParams&) const { return "revert"; }
  };
  return std::visit(Names{}, command);
}

}  // namespace

// Reads a sheet's fields as whole numbers; the first refusal is the one said.
class SheetEntryReader {
 public:
  float floatOf(const QLineEdit* field, const char* entry) {
    return take(readFloatField(field, entry), field);
  }
  double doubleOf(const QLineEdit* field, const char* entry) {
    return take(readDoubleField(field, entry), field);
  }
  int32_t intOf(const QLineEdit* field, const char* entry) {
    return take(readIntField(field, entry), field);
  }
  // Stores the field's value in `entry` unless its text was refused (the
  // entry then keeps the last value that was read).
  void store(float& entry, const QLineEdit* field, const char* name) {
    const FieldNumber<float> read = readFloatField(field, name);
    if (read.ok()) entry = read.value;
    take(read, field);
  }

  const std::string& refusal() const { return refusal_; }
  bool refused(const QLineEdit* field) const {
    return std::find(refusedFields_.begin(), refusedFields_.end(), field) != refusedFields_.end();
  }

 private:
  template <typename T>
  T take(const FieldNumber<T>& read, const QLineEdit* field) {
    if (!read.ok()) {
      if (refusal_.empty()) refusal_ = read.refusal;
      refusedFields_.push_back(field);
    }
    return read.value;
  }

  std::string refusal_;
  std::vector<const QLineEdit*> refusedFields_;
};

// What makes one sheet different from another.
struct SheetDescriptor {
  // Where the operation runs, and so when the sheet goes.
  enum class Runs {
    afterDismissal,      // in the completion style's OK action or the did-end method,
                         // once the sheet has gone
    inOkWhenCompletion,  // completion style: in the OK action, the sheet up until it is
                         // done; did-end style: in the did-end method
    inOk,                // in the OK action in both styles, the sheet up until it is done
  };
  struct TextField {
    QLineEdit* AppDelegate::*outlet;
    const char* objectName;
    // The check's names for it when held to its range (one per mode for a
    // field whose meaning follows the mode); none when it is never held.
    std::vector<const char*> heldAs;

    bool holds(const HeldEntry& held) const {
      return std::any_of(heldAs.begin(), heldAs.end(),
                         [&](const char* name) { return held.entry == name; });
    }
  };

  const char* form;  // the form's name, which is the panel's object name too
  const char* name;  // in the log
  QDialog* AppDelegate::*panel;
  QPushButton* AppDelegate::*okButton;
  const char* okName;
  QPushButton* AppDelegate::*cancelButton;
  const char* cancelName;
  std::vector<TextField> fields;
  void (*bindOthers)(AppDelegate&, QDialog*);  // segments, sliders, boxes
  void (AppDelegate::*didEnd)(QDialog*, int64_t, void*);
  Runs runs;
  // The pending-operation flag the OK action sets (the did-end method
  // consumes it); nullptr for a sheet that runs in its OK action.
  bool AppState::*asked;
  // The entries the OK action stores in the app state under their names.
  void (*takeEntries)(AppDelegate&, AppState&, SheetEntryReader&);
  // The command from the stored entries and the fields read when it runs;
  // none when there is nothing to compute (AM with no mode selected).
  std::optional<Command> (*command)(AppDelegate&, const AppState&, SheetEntryReader&);
};

namespace {

using Sheet = SheetDescriptor;

// Resample.

void takeResampleEntries(AppDelegate& d, AppState& app, SheetEntryReader& read) {
  read.store(app.rvalue, d.resamplingTextField, "The resampling factor");
  logf("rvalue = %f\n", static_cast<double>(app.rvalue));
}

std::optional<Command> resampleCommand(AppDelegate&, const AppState& app, SheetEntryReader&) {
  return ResampleParams{app.rvalue};
}

// AM, with its two sidebands.

void bindAmOthers(AppDelegate& d, QDialog* panel) {
  d.amSegment = control<QWidget>(panel, "amSegment");
}

void takeAmEntries(AppDelegate& d, AppState& app, SheetEntryReader& read) {
  read.store(app.amcfvalue, d.amFreqTextField, "The carrier frequency");
  read.store(app.amindexvalue, d.amIndexTextField, "The index");
}

std::optional<Command> amCommand(AppDelegate& d, const AppState& app, SheetEntryReader&) {
  switch (selectedSegment(d.amSegment)) {
    case 0:
      return AmParams{app.amcfvalue, app.amindexvalue};
    case 1:
      return SidebandParams{false, app.amcfvalue, app.amindexvalue};
    case 2:
      return SidebandParams{true, app.amcfvalue, app.amindexvalue};
    default:
      return std::nullopt;
  }
}

// FM: phase modulation following the envelope.

void takeFmEntries(AppDelegate& d, AppState& app, SheetEntryReader& read) {
  read.store(app.fmcfvalue, d.fmFreqTextField, "The carrier frequency");
  read.store(app.fmindexvalue, d.fmIndexTextField, "The index");
}

std::optional<Command> fmCommand(AppDelegate& d, const AppState& app, SheetEntryReader& read) {
  return PmParams{app.fmcfvalue, app.fmindexvalue,
                  read.floatOf(d.fmLpfTextField, "The envelope rate")};
}

// HD.

void bindHdOthers(AppDelegate& d, QDialog* panel) {
  d.hdSegment = control<QWidget>(panel, "hdSegment");
  d.hdHpSegment = control<QWidget>(panel, "hdHpSegment");
  d.hdMixSlider = control<QSlider>(panel, "hdMixSlider");
  d.hdScaleCheckBox = control<QCheckBox>(panel, "hdScaleCheckBox");
}

void takeNoEntries(AppDelegate&, AppState&, SheetEntryReader&) {}

std::optional<Command> hdCommand(AppDelegate& d, const AppState&, SheetEntryReader& read) {
  HdParams entries;
  entries.two = isSegmentSelected(d.hdSegment, 0);
  entries.four = isSegmentSelected(d.hdSegment, 1);
  entries.hpMode = 0;
  for (int segment = 0; segment < 3; ++segment) {
    if (isSegmentSelected(d.hdHpSegment, segment)) entries.hpMode = segment;
  }
  entries.hpfSlope = read.doubleOf(d.hdHpfSlopeTextField, "The slope");
  entries.hpfAttack = read.intOf(d.hdHpfAttackTextField, "The attack");
  entries.mix = sliderFloatValue(d.hdMixSlider);
  entries.scale = d.hdScaleCheckBox != nullptr && d.hdScaleCheckBox->checkState() != Qt::Unchecked;
  entries.knee = read.floatOf(d.hdKneeTextField, "The knee");
  entries.comp = read.floatOf(d.hdCompTextField, "The compression");
  return entries;
}

// Gain: a gain in dB, or a peak in dBFS, or an integrated loudness in LUFS.

struct GainModeField {
  GainMode mode;
  const char* unit;
  const char* value;  // put into the field when the mode is chosen
};
constexpr GainModeField kGainModes[] = {
    {GainMode::gain, "dB", "0"},
    {GainMode::peak, "dBFS", "-0.1"},
    {GainMode::loudness, "LUFS", "-23"},
};

GainMode selectedGainMode(const QWidget* segment) {
  const int selected = selectedSegment(segment);
  return selected >= 0 && selected < 3 ? kGainModes[selected].mode : GainMode::gain;
}

void bindGainOthers(AppDelegate& d, QDialog* panel) {
  d.gainModeSegment = control<QWidget>(panel, "gainModeSegment");
  d.gainUnitLabel = control<QLabel>(panel, "gainUnitLabel");
  if (d.gainModeSegment == nullptr) return;
  // A level of one mode means nothing in another: choosing a mode shows its
  // unit and its usual level.
  for (QAbstractButton* button :
       d.gainModeSegment->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    const int segment = button->property("segment").toInt();
    if (segment < 0 || segment >= 3) continue;
    QObject::connect(button, &QAbstractButton::toggled, &d, [&d, segment](bool on) {
      if (!on) return;
      if (d.gainUnitLabel != nullptr) {
        d.gainUnitLabel->setText(QString::fromLatin1(kGainModes[segment].unit));
      }
      if (d.gainTextField != nullptr) {
        d.gainTextField->setText(QString::fromLatin1(kGainModes[segment].value));
      }
    });
  }
}

std::optional<Command> gainCommand(AppDelegate& d, const AppState&, SheetEntryReader& read) {
  return GainParams{selectedGainMode(d.gainModeSegment),
                    read.floatOf(d.gainTextField, "The level")};
}

// The table.

const SheetDescriptor kResample{
    "resamplePanel",
    "Resample",
    &AppDelegate::resamplePanel,
    &AppDelegate::resamplingOkButton,
    "resamplingOkButton",
    &AppDelegate::resamplingCancelButton,
    "resamplingCancelButton",
    {{&AppDelegate::resamplingTextField, "resamplingTextField", {}}},
    nullptr,
    &AppDelegate::resampleSheetDidEnd,
    Sheet::Runs::afterDismissal,
    &AppState::doResampling,
    takeResampleEntries,
    resampleCommand,
};

const SheetDescriptor kAm{
    "amPanel",
    "AM",
    &AppDelegate::amPanel,
    &AppDelegate::amOkButton,
    "amOkButton",
    &AppDelegate::amCancelButton,
    "amCancelButton",
    {{&AppDelegate::amFreqTextField, "amFreqTextField", {}},
     {&AppDelegate::amIndexTextField, "amIndexTextField", {}}},
    bindAmOthers,
    &AppDelegate::amSheetDidEnd,
    Sheet::Runs::afterDismissal,
    &AppState::doAM,
    takeAmEntries,
    amCommand,
};

const SheetDescriptor kFm{
    "fmPanel",
    "FM",
    &AppDelegate::fmPanel,
    &AppDelegate::fmOkButton,
    "fmOkButton",
    &AppDelegate::fmCancelButton,
    "fmCancelButton",
    {{&AppDelegate::fmFreqTextField, "fmFreqTextField", {}},
     {&AppDelegate::fmIndexTextField, "fmIndexTextField", {}},
     {&AppDelegate::fmLpfTextField, "fmLpfTextField", {"envelope rate"}}},
    nullptr,
    &AppDelegate::fmSheetDidEnd,
    Sheet::Runs::inOkWhenCompletion,
    &AppState::doFM,
    takeFmEntries,
    fmCommand,
};

const SheetDescriptor kHd{
    "hdPanel",
    "HD",
    &AppDelegate::hdPanel,
    &AppDelegate::hdOkButton,
    "hdOkButton",
    &AppDelegate::hdCancelButton,
    "hdCancelButton",
    {{&AppDelegate::hdHpfSlopeTextField, "hdHpfSlopeTextField", {"slope"}},
     {&AppDelegate::hdHpfAttackTextField, "hdHpfAttackTextField", {"attack"}},
     {&AppDelegate::hdCompTextField, "hdCompTextField", {"compression"}},
     {&AppDelegate::hdKneeTextField, "hdKneeTextField", {"knee"}}},
    bindHdOthers,
    &AppDelegate::hdSheetDidEnd,
    Sheet::Runs::inOk,
    nullptr,
    takeNoEntries,
    hdCommand,
};

const SheetDescriptor kGain{
    "gainPanel",
    "Gain",
    &AppDelegate::gainPanel,
    &AppDelegate::gainOkButton,
    "gainOkButton",
    &AppDelegate::gainCancelButton,
    "gainCancelButton",
    {{&AppDelegate::gainTextField,
      "gainTextField",
      {levelRange(GainMode::gain).entry, levelRange(GainMode::peak).entry,
       levelRange(GainMode::loudness).entry}}},
    bindGainOthers,
    &AppDelegate::gainSheetDidEnd,
    Sheet::Runs::inOk,
    nullptr,
    takeNoEntries,
    gainCommand,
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

void AppDelegate::bindSheet(const SheetDescriptor& sheet) {
  QDialog* panel = this->*sheet.panel;
  for (const SheetDescriptor::TextField& field : sheet.fields) {
    this->*field.outlet = control<QLineEdit>(panel, field.objectName);
  }
  if (sheet.bindOthers != nullptr) sheet.bindOthers(*this, panel);
  QPushButton* ok = this->*sheet.okButton = control<QPushButton>(panel, sheet.okName);
  QPushButton* cancel = this->*sheet.cancelButton = control<QPushButton>(panel, sheet.cancelName);
  if (ok != nullptr) connect(ok, &QPushButton::clicked, this, [this, &sheet] { sheetOk(sheet); });
  if (cancel != nullptr) {
    connect(cancel, &QPushButton::clicked, this, [this, &sheet] { sheetCancel(sheet); });
  }
  new CancelOnClose(panel, [this, &sheet] { sheetCancel(sheet); });
}

void AppDelegate::openSheet(const SheetDescriptor& sheet) {
  if (app_.fBuffersize() == 0 || working()) return;
  QDialog*& panel = this->*sheet.panel;
  if (panel == nullptr) {
    if (!ensureSheet(panel, sheet.form)) return;
    bindSheet(sheet);
  }
  if (sheetsUseCompletion()) logf("%s sheet\n", sheet.name);
  showSheet(panel);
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

void AppDelegate::sheetOk(const SheetDescriptor& sheet) {
  // A sheet up while its operation runs takes no second OK.
  if (working()) return;
  SheetEntryReader read;
  sheet.takeEntries(*this, app_, read);
  pendingRefusal_ = read.refusal();
  if (sheet.asked != nullptr) app_.*sheet.asked = true;
  const bool inOk =
      sheet.runs == SheetDescriptor::Runs::inOk ||
      (sheet.runs == SheetDescriptor::Runs::inOkWhenCompletion && sheetsUseCompletion());
  if (inOk) {
    runSheet(sheet, true);
    return;
  }
  dismissSheet(this->*sheet.panel, sheet.didEnd);
  if (sheetsUseCompletion()) runSheet(sheet, false);
}

void AppDelegate::sheetCancel(const SheetDescriptor& sheet) {
  if (runningSheet_ == &sheet) {
    // The sheet is up while its operation runs: Cancel stops the operation,
    // and the sheet goes once it has stopped.
    work_->cancel();
    return;
  }
  if (sheet.asked != nullptr) app_.*sheet.asked = false;
  pendingRefusal_.clear();
  if (sheetsUseCompletion()) logf("%s cancelled\n", sheet.name);
  dismissSheet(this->*sheet.panel, sheet.didEnd);
  if (!sheetsUseCompletion()) logf("%s cancelled\n", sheet.name);
}

void AppDelegate::sheetDidEnd(const SheetDescriptor& sheet) {
  if (sheet.runs == SheetDescriptor::Runs::inOk) return;  // ran in its OK action
  runSheet(sheet, false);
  logf("%s sheet ended\n", sheet.name);
  if (sheet.asked != nullptr) app_.*sheet.asked = false;
}

void AppDelegate::runSheet(const SheetDescriptor& sheet, bool dismissWhenDone) {
  QDialog* panel = this->*sheet.panel;
  const auto finished = [&] {
    if (dismissWhenDone) dismissSheet(panel, sheet.didEnd);
  };
  SheetEntryReader read;
  const std::optional<Command> command = sheet.command(*this, app_, read);
  const std::string refusal = pendingRefusal_.empty() ? read.refusal() : pendingRefusal_;
  pendingRefusal_.clear();

  // The entries are held whether or not the operation runs (a did-end
  // method after Cancel holds them too); a field whose text was refused
  // keeps that text.
  Checked checked;
  if (command) {
    checked = check(*command, app_.fBuffersize(), app_.R);
    for (const HeldEntry& held : checked.held) {
      for (const SheetDescriptor::TextField& field : sheet.fields) {
        QLineEdit* edit = this->*field.outlet;
        if (field.holds(held) && !read.refused(edit)) {
          setFloatValue(edit, held.value);
        }
      }
    }
  }
  if (sheet.asked != nullptr && !(app_.*sheet.asked)) {
    finished();
    return;
  }
  if (!refusal.empty()) {
    report(OpResult::refused(refusal));
    finished();
    return;
  }
  if (!command) {
    // No mode chosen: the snapshot is retaken, nothing runs.
    if (takeSnapshot()) soundChanged(SoundChange::operation({}));
    finished();
    return;
  }
  if (!checked.held.empty()) {
    std::string said;
    for (const HeldEntry& held : checked.held) {
      said += (said.empty() ? "" : ", ") + heldEntryText(held);
    }
    showNotice(QString::fromStdString(said));
  }
  if (!checked.runs()) {
    report(checked.result());  // nothing to say when there is nothing to do
    finished();
    return;
  }

  const Command params = checked.params;
  const BufferView view = app_.current();
  // The published block stays until the commit: the conflicting commands
  // wait for the result.
  const std::span<const float> input(view.fBuffer, static_cast<size_t>(view.fBuffersize));
  const double R = app_.R;
  const HilbertHistory history = app_.hilbert_xv;
  const std::string label = commandLabel(params);
  const SheetDescriptor* shown = dismissWhenDone ? &sheet : nullptr;
  emit operationStarting(QString::fromLatin1(operationName(params)));
  logCommandStart(params, view.fBuffersize, R);
  const bool started = work_->start(
      [input, R, params, history](const WorkControl& control) {
        return compute(input, R, params, history, control);
      },
      [this, label, shown](Computed&& computed) {
        runningSheet_ = nullptr;
        switch (computed.status) {
          case ComputeStatus::done:
            // The old snapshot is freed here: the builders let go of it first.
            soundWillChange();
            commit(std::move(computed), CommandTarget::of(app_, ustruct));
            soundChanged(SoundChange::operation(label));
            break;
          case ComputeStatus::refused:
            report(OpResult::refused(computed.reason));
            break;
          case ComputeStatus::cancelled:
            logf("%s cancelled\n", label.c_str());
            break;
        }
        if (shown != nullptr) {
          if (QPushButton* ok = this->*shown->okButton) ok->setEnabled(true);
          dismissSheet(this->*shown->panel, shown->didEnd);
        }
      });
  if (!started) {
    finished();
    return;
  }
  if (shown != nullptr) {
    runningSheet_ = shown;
    if (QPushButton* ok = this->*shown->okButton) ok->setEnabled(false);
  }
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

// The actions, as the forms and menus name them.

void AppDelegate::ResampleDialog(QObject*) {
  openSheet(kResample);
}
void AppDelegate::resamplingOkButtonPressed(QObject*) {
  sheetOk(kResample);
}
void AppDelegate::resamplingCancelButtonPressed(QObject*) {
  sheetCancel(kResample);
}
void AppDelegate::resampleSheetDidEnd(QDialog*, int64_t, void*) {
  sheetDidEnd(kResample);
}

void AppDelegate::AMDialog(QObject*) {
  openSheet(kAm);
}
void AppDelegate::amOkButtonPressed(QObject*) {
  sheetOk(kAm);
}
void AppDelegate::amCancelButtonPressed(QObject*) {
  sheetCancel(kAm);
}
void AppDelegate::amSheetDidEnd(QDialog*, int64_t, void*) {
  sheetDidEnd(kAm);
}

void AppDelegate::FMDialog(QObject*) {
  openSheet(kFm);
}
void AppDelegate::fmOkButtonPressed(QObject*) {
  sheetOk(kFm);
}
void AppDelegate::fmCancelButtonPressed(QObject*) {
  sheetCancel(kFm);
}
void AppDelegate::fmSheetDidEnd(QDialog*, int64_t, void*) {
  sheetDidEnd(kFm);
}

void AppDelegate::HDDialog(QObject*) {
  openSheet(kHd);
}
void AppDelegate::hdOkButtonPressed(QObject*) {
  sheetOk(kHd);
}
void AppDelegate::hdCancelButtonPressed(QObject*) {
  sheetCancel(kHd);
}
void AppDelegate::hdSheetDidEnd(QDialog*, int64_t, void*) {
  sheetDidEnd(kHd);
}

void AppDelegate::GainDialog(QObject*) {
  openSheet(kGain);
}
void AppDelegate::gainOkButtonPressed(QObject*) {
  sheetOk(kGain);
}
void AppDelegate::gainCancelButtonPressed(QObject*) {
  sheetCancel(kGain);
}
void AppDelegate::gainSheetDidEnd(QDialog*, int64_t, void*) {
  sheetDidEnd(kGain);
}

}  // namespace qelp
