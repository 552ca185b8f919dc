// SPDX-License-Identifier: MIT
#pragma once
// The window's one controller. It holds the outlets (found by object name in
// the loaded interface files) and the actions; every action calls into the
// core, files, dsp and playback layers and keeps no sound logic of its own.
//
// Everything here runs on the main thread. Requests from the render and MIDI
// threads reach it through Playback::drainRequests, which a timer calls, and
// which a MIDI Note On calls at once through the player's wake-up descriptor.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/overview_builder.h"
#include "core/revert.h"
#include "playback/player_delegate.h"
#include "ui/audio_file_name.h"
#include "ui/recovery_file.h"
#include "ui/sound_change.h"
#include "ui/sound_history.h"

class QAction;
class QCheckBox;
class QDialog;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMessageBox;
class QMenu;
class QPushButton;
class QShortcut;
class QSlider;
class QTimer;
class QWidget;

namespace qelp {

class BackgroundWork;
class Playback;
struct SheetDescriptor;
class WorkProgress;
class levelOpenGLView;
class WaveformView;
struct ExportChoice;
struct LoadRequest;
struct OpenOutcome;
struct OpResult;
struct PreparedLoad;

// The status line's colour while the sound clips.
QColor clipWarningColor();

class AppDelegate : public QObject, public PlayerDelegate {
  Q_OBJECT

 public:
  AppDelegate(AppState& app, Playback& playback, QObject* parent = nullptr);
  ~AppDelegate() override;

  // Loads the main window and connects the outlets and actions. False when
  // the interface file cannot be loaded.
  bool loadMainWindow();

  // The start-up sequence, once the main window exists: window look, output
  // unit, MIDI input, cleared state, system version.
  void applicationDidFinishLaunching();

  // Runs the requests that the render and MIDI threads queued (the timer does
  // this every few milliseconds; tests call it after rendering by hand).
  void drainPlaybackRequests();

  // The open or save dialog currently shown, if any (tests fill and accept it).
  QFileDialog* currentFileDialog() const;

  // The modifier keys held now; replaceable so that tests can hold Alt.
  std::function<Qt::KeyboardModifiers()> modifierQuery;

  // PlayerDelegate: requests from the render and MIDI threads, on the main thread.
  void updateValue(float v) override;
  void resetMeter() override;
  void resetPlayTitle() override;
  void midiNoteOn() override;
  void outputNotice(const OutputNotice& notice) override;  // in the status line

  void updateTestValue(float v);
  void setPlayTitle();

  // Opens `path` (in the system's encoding) by its content, as Import does
  // with the channels mixed, raw floats only for content no container claims:
  // `qelp FILE`, a file dropped on the window, Open Recent. Asks first about
  // an unsaved change.
  void openFile(const std::string& path);
  // Listens at `socket` for files that `qelp FILE` hands over (ui/hand_over.h):
  // each is opened as openFile does, the window raised. False when another
  // window listens there or there is no socket.
  bool acceptHandOvers(const QString& socket);
  // An Open Recent item: a file that is gone is taken off the list, with a word.
  void openRecentFile(const QString& path);

  // Outlets.
  QMainWindow* window = nullptr;
  levelOpenGLView* levelView = nullptr;
  QPushButton* playButton = nullptr;
  QPushButton* modeButton = nullptr;
  QPushButton* testButton = nullptr;
  QAction* OpenMenu = nullptr;
  QAction* ClassicOpenMenu = nullptr;
  QAction* ImportMenu = nullptr;
  QAction* ExportMenu = nullptr;
  QAction* SaveMenu = nullptr;
  QAction* SaveAsAudioMenu = nullptr;
  QAction* ResampleMenu = nullptr;
  QAction* AMMenu = nullptr;
  QAction* FMMenu = nullptr;
  QAction* HDMenu = nullptr;
  QAction* GainMenu = nullptr;
  QAction* RevertMenu = nullptr;
  QAction* PlayMenu = nullptr;
  QAction* QuitMenu = nullptr;
  QAction* ZoomInMenu = nullptr;
  QAction* ZoomOutMenu = nullptr;
  QAction* WholeSoundMenu = nullptr;
  WaveformView* waveformView = nullptr;
  QLabel* soundStatusLabel = nullptr;
  QAction* AboutMenu = nullptr;
  QMenu* recentMenu = nullptr;  // File > Open Recent, rebuilt from the settings

  QDialog* resamplePanel = nullptr;
  QLineEdit* resamplingTextField = nullptr;
  QPushButton* resamplingOkButton = nullptr;
  QPushButton* resamplingCancelButton = nullptr;

  QDialog* amPanel = nullptr;
  QLineEdit* amFreqTextField = nullptr;
  QLineEdit* amIndexTextField = nullptr;
  QWidget* amSegment = nullptr;
  QPushButton* amOkButton = nullptr;
  QPushButton* amCancelButton = nullptr;

  QDialog* fmPanel = nullptr;
  QLineEdit* fmFreqTextField = nullptr;
  QLineEdit* fmIndexTextField = nullptr;
  QLineEdit* fmLpfTextField = nullptr;
  QPushButton* fmOkButton = nullptr;
  QPushButton* fmCancelButton = nullptr;

  QDialog* hdPanel = nullptr;
  QWidget* hdSegment = nullptr;
  QWidget* hdHpSegment = nullptr;
  QSlider* hdMixSlider = nullptr;
  QLineEdit* hdHpfSlopeTextField = nullptr;
  QLineEdit* hdHpfAttackTextField = nullptr;
  QLineEdit* hdCompTextField = nullptr;
  QLineEdit* hdKneeTextField = nullptr;
  QCheckBox* hdScaleCheckBox = nullptr;
  QPushButton* hdOkButton = nullptr;
  QPushButton* hdCancelButton = nullptr;

  QDialog* gainPanel = nullptr;
  QWidget* gainModeSegment = nullptr;  // Gain (dB), Normalize (dBFS), Loudness (LUFS)
  QLineEdit* gainTextField = nullptr;
  QLabel* gainUnitLabel = nullptr;  // the unit of the chosen mode
  QPushButton* gainOkButton = nullptr;
  QPushButton* gainCancelButton = nullptr;

  // Instance variables.
  std::string string;  // status line of the last raw load
  char swapRaw = 0;
  char norm = 0;
  float maxval = 0.0f;
  undo_struct ustruct;

  // The name of the file the buffer came from (window title), empty before.
  QString loadedFileName;

  // The sound shown (app_delegate_sound.cpp). Every change of the buffer or
  // the snapshot is bracketed by these two, on the main thread:
  // soundWillChange() before anything frees the samples the waveform's
  // builders read (a replace() of the buffer, make_revert of the snapshot),
  // and soundChanged() after it, before control returns to the event loop
  // (the waveform paints from the spans it holds). soundChanged gives the
  // waveform its new sources, starts their overviews, and updates the
  // status line, the title and the unsaved mark.
  void soundWillChange();
  void soundChanged(const SoundChange& change);
  const SoundHistory& soundHistory() const { return history_; }
  // The question asked before an unsaved change would be lost (Save / Discard /
  // Cancel), while shown: on closing the window (quitPrompt) and before any
  // command replaces the sound (unsavedPrompt); the same box.
  QMessageBox* quitPrompt() const;
  QMessageBox* unsavedPrompt() const;
  // The file the sound came from or was last saved to (system encoding);
  // empty when it has none. File > Save writes back to it when it is a CAF
  // or AIFF-C file.
  const std::string& soundFilePath() const { return soundFilePath_; }

  // Crash recovery (app_delegate_recovery.cpp): the copy of an unsaved sound
  // under $XDG_STATE_HOME/qelp/, written after each change, removed after a
  // clean save or quit, offered at the next start.
  RecoveryFile& recovery() { return *recovery_; }
  // The start-up question about a previous run's copy, while shown.
  QMessageBox* recoveryPrompt() const;
  // SIGTERM and SIGHUP end the window through the event loop: an unsaved
  // sound is written to the recovery copy first. Installs the handlers.
  void endCleanlyOnSignals();
  // What ends the process once the copy is written (tests replace it).
  std::function<void(int signal)> signalExit;

  // The runner of the work kept off the main thread (app_delegate_work.cpp).
  // While it runs, the commands that would conflict with it are disabled:
  // open, import, open recent, a drop, save, export, revert and the effect
  // sheets (their keys say why in the status bar); closing the window cancels
  // it and closes once it has stopped, or, for a load that does not answer,
  // once it has been left (BackgroundWork::Leaving).
  BackgroundWork& backgroundWork() { return *work_; }
  bool working() const;
  WorkProgress* workProgress = nullptr;  // in the status bar

 public slots:
  void playButtonPressed(QObject* sender);
  void modeButtonPressed(QObject* sender);
  void testButtonPressed(QObject* sender);

  void OpenDialog(QObject* sender);
  void classicOpenDialog(QObject* sender);
  // File > Import…: any container libsndfile decodes, by content, with the
  // channel choice; on the worker with progress and Cancel.
  void ImportDialog(QObject* sender);
  void SaveAsAudioDialog(QObject* sender);
  // File > Save: back to the file the sound came from when that is a CAF or
  // AIFF-C file, otherwise Save as Audio File.
  void saveAction(QObject* sender);
  // File > Export…: WAV, FLAC, AIFF, Ogg Vorbis, Opus or MP3, on the worker.
  void exportAction(QObject* sender);

  void ResampleDialog(QObject* sender);
  void resamplingOkButtonPressed(QObject* sender);
  void resamplingCancelButtonPressed(QObject* sender);
  void AMDialog(QObject* sender);
  void amOkButtonPressed(QObject* sender);
  void amCancelButtonPressed(QObject* sender);
  void FMDialog(QObject* sender);
  void fmOkButtonPressed(QObject* sender);
  void fmCancelButtonPressed(QObject* sender);
  void HDDialog(QObject* sender);
  void hdOkButtonPressed(QObject* sender);
  void hdCancelButtonPressed(QObject* sender);
  void GainDialog(QObject* sender);
  void gainOkButtonPressed(QObject* sender);
  void gainCancelButtonPressed(QObject* sender);

  void revertAction(QObject* sender);
  void aboutAction(QObject* sender);

 signals:
  // Emitted just before a sheet's command starts computing on the worker,
  // with the operation's name: where the sheet stands then is what the user
  // sees while it runs.
  void operationStarting(const QString& operation);

 public:
  // Did-end methods of the application-modal sheet style; the arguments are
  // not consulted.
  void resampleSheetDidEnd(QDialog* sheet, int64_t returnCode, void* contextInfo);
  void amSheetDidEnd(QDialog* sheet, int64_t returnCode, void* contextInfo);
  void fmSheetDidEnd(QDialog* sheet, int64_t returnCode, void* contextInfo);
  void hdSheetDidEnd(QDialog* sheet, int64_t returnCode, void* contextInfo);
  void gainSheetDidEnd(QDialog* sheet, int64_t returnCode, void* contextInfo);

  // The completion style (window-modal, the operations run in the OK action)
  // is taken on systems whose minor version is above 8.
  bool sheetsUseCompletion() const { return app_.versionMinor > 8; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using DidEnd = void (AppDelegate::*)(QDialog*, int64_t, void*);

  void connectMainWindowActions();
  void styleWindow();
  void updateWindowTitle();

  // Open and save completions.
  void openDialogFinished(QFileDialog* dialog, QCheckBox* swapBox, QCheckBox* normBox, int result);
  void saveDialogFinished(QFileDialog* dialog, std::shared_ptr<const std::vector<float>> copy,
                          uint64_t generation, int result);
  // Writes `copy` (the samples of publication `generation`) to `path` on the
  // worker; `name` is how the dialog's choice became `path`.
  void startSave(const std::string& path, std::shared_ptr<const std::vector<float>> copy,
                 uint64_t generation, const SaveName& name, AudioFileType type);
  // A copy of the samples held now, for a save; null (with an alert) when
  // memory is short or there is no sound.
  std::shared_ptr<const std::vector<float>> copyOfSound();
  void finishLoad(const std::string& path, bool loaded);
  // After a load's finishLoad: what the load did, for soundChanged.
  void soundLoaded(const std::string& path, bool loaded, float maxval, bool normalizeChoice);
  // A save of the samples of publication `generation` went through.
  void soundSaved(const std::string& path, uint64_t generation);
  // The open path every way of opening a file shares; refused while a job runs.
  void openFromPath(const std::string& path, bool swap, bool normalize);
  // The one place that asks before an unsaved change is lost: runs `proceed`
  // at once when there is none; otherwise asks Save / Discard / Cancel about
  // `what` ("opening song.wav"): Discard runs it, Save runs it once the save
  // went through, Cancel drops it. False when it was dropped at once (a
  // question already stands).
  bool whenSoundMayGo(const QString& what, std::function<void()> proceed);
  void unsavedPromptAnswered(int button);
  // A command that cannot run while a job runs says so in the status line.
  // True when it may run.
  bool mayStartWork(const QString& command);
  // Reads the file on the worker and publishes it on the main thread (adding
  // it to Open Recent with noteRecent), unless the job was cancelled: then
  // nothing is published. Refused while a job runs.
  void startLoad(const LoadRequest& request, bool noteRecent);
  // What a load that went through says in the status bar: the import's
  // summary, the reader's warning, the raw route's note.
  void showLoadNotice(const std::string& path, const OpenOutcome& outcome, bool byContent);
  // startLoad once the sound may go.
  void launchLoad(const LoadRequest& request, bool noteRecent);

  // Export (app_delegate_export.cpp).
  void exportChosen(const ExportChoice& choice,
                    std::shared_ptr<const std::vector<float>> copy);
  void startExport(const ExportChoice& choice,
                   std::shared_ptr<const std::vector<float>> copy, bool normalize);

  // Crash recovery (app_delegate_recovery.cpp).
  void keepRecoveryCopy();
  void offerRecovery();
  void restoreRecovery(const FoundRecovery& found);
  void recoveryOfferEnded();
  void handleTerminationSignal(int signal);

  // Desktop habits (app_delegate_desktop.cpp).
  void installDesktopHabits();
  void noteRecentFile(const std::string& path);
  void rebuildRecentMenu();
  bool handleFileDrop(QEvent* event);
  void showNotice(const QString& text);  // status bar and log
  void resetMeterOnceIdle();

  // Sheets: one lifecycle, driven by a descriptor per sheet (app_delegate_sheets.cpp).
  void openSheet(const SheetDescriptor& sheet);
  void bindSheet(const SheetDescriptor& sheet);
  void sheetOk(const SheetDescriptor& sheet);
  void sheetCancel(const SheetDescriptor& sheet);
  void sheetDidEnd(const SheetDescriptor& sheet);
  // Checks the sheet's command and starts it; with dismissWhenDone the sheet
  // stays up until the command has finished.
  void runSheet(const SheetDescriptor& sheet, bool dismissWhenDone);
  bool ensureSheet(QDialog*& panel, const char* name);
  void showSheet(QDialog* panel);
  void dismissSheet(QDialog* panel, DidEnd didEnd);
  bool takeSnapshot();
  void report(const OpResult& result);

  // Work off the main thread (app_delegate_work.cpp).
  void setUpBackgroundWork();
  void setConflictingCommandsEnabled(bool enabled);
  void workFinished();

  // The waveform, the status line and the quit question (app_delegate_sound.cpp).
  void setUpSoundView();
  void pollSoundView();  // from the drain timer: overviews ready, play position
  void showSoundStatus();
  void startMissingOverviews();
  bool mayClose();  // false: the close waits for the user's answer

  AppState& app_;
  Playback& playback_;
  QTimer* drainTimer_ = nullptr;
  QPointer<QFileDialog> currentFileDialog_;

  SoundHistory history_;
  uint64_t sourceGeneration_ = 0;    // the last number given to a waveform source
  uint64_t shownPublication_ = 0;    // app_.buffer.generation() the waveform shows
  uint64_t soundBuilding_ = 0;       // the source generation each builder was given
  uint64_t snapshotBuilding_ = 0;
  uint64_t clipCountGeneration_ = 0;  // the publication clipCount_ was counted on
  int64_t clipCount_ = 0;
  QPointer<QMessageBox> unsavedPrompt_;
  bool promptIsForQuit_ = false;
  std::function<void()> afterPrompt_;  // what the question holds back
  bool closeConfirmed_ = false;
  // The prompt's Save: what runs once the save went through and left nothing unsaved.
  std::function<void()> afterSave_;
  std::string soundFilePath_;     // where the sound came from (File > Save)
  std::string snapshotFilePath_;  // and the snapshot: a revert exchanges them
  std::string loadingPath_;       // the path of the load being published
  // Last, so that they stop reading the samples before the snapshot goes.
  OverviewBuilder soundBuilder_;
  OverviewBuilder snapshotBuilder_;
  bool playbackWasRunning_ = false;  // at the last drain

  std::unique_ptr<RecoveryFile> recovery_;
  bool recoveryArmed_ = false;         // once the start-up offer is answered
  uint64_t recoveryGeneration_ = 0;    // the publication last copied
  bool recoveryWritten_ = false;       // a copy of this run's may be on disk
  QPointer<QMessageBox> recoveryPrompt_;
  std::vector<std::function<void()>> afterRecoveryOffer_;  // opens that waited for the answer

  std::unique_ptr<BackgroundWork> work_;
  QAction* cancelWorkAction_ = nullptr;            // Escape, while a job runs
  std::vector<QShortcut*> busyShortcuts_;  // the file commands' keys while a job runs: a word
  bool closeAfterWork_ = false;                    // the window was asked to close during a job
  const SheetDescriptor* runningSheet_ = nullptr;  // up while its command runs
  std::string pendingRefusal_;                     // an entry the OK action could not read
};

}  // namespace qelp
