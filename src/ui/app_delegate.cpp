// SPDX-License-Identifier: MIT
#include "ui/app_delegate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cmath>
#include <cstdlib>

#include "commands/command_commit.h"
#include "core/alerts.h"
#include "core/log.h"
#include "core/system_version.h"
#include "playback/playback.h"
#include "ui/audio_frames_menu.h"
#include "ui/background_work.h"
#include "ui/form_loader.h"
#include "ui/level_opengl_view.h"
#include "ui/play_title.h"
#include "ui/termination_signals.h"

namespace qelp {
namespace {

// How often the requests of the render thread are served: well under a
// display frame, so meter redraws are never late by more than one. A MIDI
// Note On does not wait for it: the MIDI thread wakes the main thread.
constexpr int kDrainIntervalMs = 5;

template <typename T>
T* outlet(QObject* root, const char* name) {
  T* found = root->findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) logf("Interface file has no %s\n", name);
  return found;
}

}  // namespace

AppDelegate::AppDelegate(AppState& app, Playback& playback, QObject* parent)
    : QObject(parent),
      modifierQuery([] { return QGuiApplication::queryKeyboardModifiers(); }),
      signalExit([](int signal) { endWithSignal(signal); }),
      app_(app),
      playback_(playback),
      recovery_(std::make_unique<RecoveryFile>()),
      work_(std::make_unique<BackgroundWork>()) {}

AppDelegate::~AppDelegate() {
  // A job still running reads the published block: it stops before anything goes.
  work_.reset();
  delete window;
}

QFileDialog* AppDelegate::currentFileDialog() const {
  return currentFileDialog_.data();
}

bool AppDelegate::loadMainWindow() {
  QWidget* form = loadForm(QStringLiteral("mainWindow"));
  window = qobject_cast<QMainWindow*>(form);
  if (window == nullptr) {
    delete form;
    return false;
  }
  levelView = outlet<levelOpenGLView>(window, "levelView");
  playButton = outlet<QPushButton>(window, "playButton");
  modeButton = outlet<QPushButton>(window, "modeButton");
  testButton = outlet<QPushButton>(window, "testButton");
  OpenMenu = outlet<QAction>(window, "OpenMenu");
  ClassicOpenMenu = outlet<QAction>(window, "ClassicOpenMenu");
  ImportMenu = outlet<QAction>(window, "ImportMenu");
  SaveMenu = outlet<QAction>(window, "SaveMenu");
  ExportMenu = outlet<QAction>(window, "ExportMenu");
  SaveAsAudioMenu = outlet<QAction>(window, "SaveAsAudioMenu");
  ResampleMenu = outlet<QAction>(window, "ResampleMenu");
  AMMenu = outlet<QAction>(window, "AMMenu");
  FMMenu = outlet<QAction>(window, "FMMenu");
  HDMenu = outlet<QAction>(window, "HDMenu");
  GainMenu = outlet<QAction>(window, "GainMenu");
  RevertMenu = outlet<QAction>(window, "RevertMenu");
  PlayMenu = outlet<QAction>(window, "PlayMenu");
  QuitMenu = outlet<QAction>(window, "QuitMenu");
  if (levelView != nullptr) levelView->setValueSource(&app_.value);
  if (auto* soundMenu = window->findChild<QMenu*>(QStringLiteral("soundMenu"))) {
    addAudioFramesMenu(soundMenu);
  }
  connectMainWindowActions();
  setUpSoundView();
  setUpBackgroundWork();
  installDesktopHabits();
  window->installEventFilter(this);
  updateWindowTitle();
  return true;
}

void AppDelegate::connectMainWindowActions() {
  auto onClick = [this](QPushButton* button, void (AppDelegate::*action)(QObject*)) {
    if (button == nullptr) return;
    connect(button, &QPushButton::clicked, this,
            [this, button, action] { (this->*action)(button); });
  };
  onClick(playButton, &AppDelegate::playButtonPressed);
  onClick(modeButton, &AppDelegate::modeButtonPressed);
  onClick(testButton, &AppDelegate::testButtonPressed);

  auto onTrigger = [this](QAction* item, void (AppDelegate::*action)(QObject*)) {
    if (item == nullptr) return;
    connect(item, &QAction::triggered, this, [this, item, action] { (this->*action)(item); });
  };
  onTrigger(OpenMenu, &AppDelegate::OpenDialog);
  onTrigger(ClassicOpenMenu, &AppDelegate::classicOpenDialog);
  onTrigger(ImportMenu, &AppDelegate::ImportDialog);
  onTrigger(SaveMenu, &AppDelegate::saveAction);
  onTrigger(ExportMenu, &AppDelegate::exportAction);
  onTrigger(SaveAsAudioMenu, &AppDelegate::SaveAsAudioDialog);
  onTrigger(ResampleMenu, &AppDelegate::ResampleDialog);
  onTrigger(AMMenu, &AppDelegate::AMDialog);
  onTrigger(FMMenu, &AppDelegate::FMDialog);
  onTrigger(HDMenu, &AppDelegate::HDDialog);
  onTrigger(GainMenu, &AppDelegate::GainDialog);
  onTrigger(RevertMenu, &AppDelegate::revertAction);
  if (PlayMenu != nullptr) {
    // Space plays and stops wherever the focus is, as a press of the button.
    connect(PlayMenu, &QAction::triggered, this, [this] { playButtonPressed(playButton); });
  }
  if (QuitMenu != nullptr && window != nullptr) {
    connect(QuitMenu, &QAction::triggered, window, &QWidget::close);
  }
}

void AppDelegate::styleWindow() {
  if (window == nullptr) return;
  // A dark, very slightly translucent window. The translucency is the
  // window's opacity, which a compositing window manager applies: a
  // translucent backing store (WA_TranslucentBackground) would leave the
  // window unpainted around the meter's OpenGL surface on X11.
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(0.19f, 0.18f, 0.23f, 1.0f));
  window->setPalette(palette);
  // Light menu titles on the dark window, so that the menu bar stays legible.
  if (auto* bar = window->findChild<QMenuBar*>()) {
    QPalette barPalette = bar->palette();
    const QColor light = QColor::fromRgbF(0.88f, 0.88f, 0.9f, 1.0f);
    barPalette.setColor(QPalette::WindowText, light);
    barPalette.setColor(QPalette::ButtonText, light);
    bar->setPalette(barPalette);
  }
  window->setAutoFillBackground(true);
  window->setWindowOpacity(0.99);
}

void AppDelegate::applicationDidFinishLaunching() {
  styleWindow();
  // The device buffer preference applies here, once: the output stays open.
  playback_.CreateAndConnectFpOutputUnit(std::nullopt, savedAudioFrames());
  playback_.createMIDI();
  playback_.mfplayer().playState.store(0);
  soundWillChange();
  app_.buffer.replace(SampleBlock{});
  app_.value.store(0.0f);
  app_.doResampling = false;
  app_.doAM = false;
  app_.doFM = false;
  string.clear();
  ustruct.bufsize = 0;
  soundChanged(SoundChange::cleared());
  app_.versionMinor = 0;
  app_.versionMinor = readVersionMinor();
  logInfo("Version Minor = %d\n", app_.versionMinor);
  offerRecovery();

  if (drainTimer_ == nullptr) {
    drainTimer_ = new QTimer(this);
    drainTimer_->setInterval(kDrainIntervalMs);
    connect(drainTimer_, &QTimer::timeout, this, &AppDelegate::drainPlaybackRequests);
    drainTimer_->start();
    if (playback_.wakeFd() >= 0) {
      auto* wake = new QSocketNotifier(playback_.wakeFd(), QSocketNotifier::Read, this);
      connect(wake, &QSocketNotifier::activated, this, [this] {
        // Cleared first: a Note On queued during the drain wakes again.
        playback_.clearWake();
        drainPlaybackRequests();
      });
    }
  }
}

void AppDelegate::drainPlaybackRequests() {
  playback_.drainRequests(*this);
  pollSoundView();
  resetMeterOnceIdle();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window && working()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        // A load now would replace the block the job reads.
        event->ignore();
        return true;
      case QEvent::Close:
        // The job stops at its next block; the close comes back then.
        closeAfterWork_ = true;
        work_->cancel();
        event->ignore();
        return true;
      default:
        break;
    }
  }
  if (watched == window && handleFileDrop(event)) return true;
  if (watched == window && event->type() == QEvent::Close) {
    if (!mayClose()) {
      event->ignore();
      return true;
    }
    // The stream stops before the window goes, so the last buffer played is
    // not cut mid-callback by the process ending.
    playback_.stop();
    // A clean quit: saved, discarded or nothing to save. No copy is needed.
    recovery_->removeNow();
    QCoreApplication::quit();
    return false;
  }
  return QObject::eventFilter(watched, event);
}

void AppDelegate::updateWindowTitle() {
  if (window == nullptr) return;
  // [*]: where Qt marks an unsaved change (setWindowModified).
  window->setWindowTitle(loadedFileName.isEmpty()
                             ? QStringLiteral("qelp[*]")
                             : QStringLiteral("qelp — %1[*]").arg(loadedFileName));
}

// Transport.

void AppDelegate::playButtonPressed(QObject* sender) {
  if (app_.fBuffersize() == 0) {
    app_.value.store(0.0f);
    updateTestValue(app_.value.load());
    return;
  }
  auto* button = qobject_cast<QPushButton*>(sender);
  const ButtonTitle title = button != nullptr ? titleOf(button) : ButtonTitle{};
  const ButtonTitle alternate = button != nullptr ? alternateTitleOf(button) : ButtonTitle{};

  BufferPlayer& player = playback_.mfplayer();
  if (player.playState.load() == 0) {
    playback_.qelplay0();
    // A start that failed has been reported; the title stays as it was.
    if (player.playState.load() == 0) return;
    if (button != nullptr) applyTitle(button, withColor(alternate, playingColor()));
  } else {
    playback_.fbstop0();
    if (button != nullptr) applyTitle(button, withColor(title, stoppedColor()));
    app_.value.store(0.0f);
    resetMeter();
    updateValue(app_.value.load());
    updateTestValue(app_.value.load());
  }
}

void AppDelegate::modeButtonPressed(QObject* sender) {
  auto* button = qobject_cast<QPushButton*>(sender);
  if (button == nullptr) return;
  if (button->isChecked()) {
    button->setText(QStringLiteral("RMS"));
    playback_.mfplayer().rmsMode.store(true);
  } else {
    button->setText(QStringLiteral("Peak"));
    playback_.mfplayer().rmsMode.store(false);
  }
}

void AppDelegate::setPlayTitle() {
  if (app_.fBuffersize() == 0 || playButton == nullptr) return;
  applyTitle(playButton, playingTitle());
}

void AppDelegate::resetPlayTitle() {
  if (playButton != nullptr) applyTitle(playButton, plainTitle(QStringLiteral("Play")));
}

void AppDelegate::midiNoteOn() {
  playButtonPressed(nullptr);
  setPlayTitle();
}

void AppDelegate::outputNotice(const OutputNotice& notice) {
  showNotice(QString::fromStdString(notice.text));
}

// Meter.

void AppDelegate::updateValue(float) {
  if (levelView != nullptr) levelView->update();
}

void AppDelegate::updateTestValue(float) {
  if (levelView != nullptr) levelView->update();
}

void AppDelegate::resetMeter() {
  if (levelView != nullptr) levelView->resetPrevious();
  app_.value.store(0.0f);
  if (levelView != nullptr) levelView->update();
}

void AppDelegate::testButtonPressed(QObject*) {
  if (playback_.mfplayer().playState.load() != 0) return;
  float test = 0.0f;
  if (modifierQuery().testFlag(Qt::AltModifier)) {
    resetMeter();
    test = 0.0f;
  } else {
    const float r = static_cast<float>(std::rand()) / 2147483648.0f;
    test = std::sin(static_cast<float>(6.283185307179586 * static_cast<double>(r)));
  }
  app_.value.store(test);
  updateTestValue(test);
  logf("val = %f\n", static_cast<double>(test));
}

// Revert.

void AppDelegate::revertAction(QObject*) {
  // A pointer exchange, done here; never while a job reads the published block.
  if (working()) return;
  const bool exchanged = commitRevert(CommandTarget::of(app_, ustruct));
  if (exchanged) soundChanged(SoundChange::reverted());
  if (app_.fBuffersize() == 0) resetMeter();
}

}  // namespace qelp
