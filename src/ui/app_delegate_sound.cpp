// SPDX-License-Identifier: MIT
// The sound shown in the window: the waveform of the buffer and of the revert
// snapshot, the status line, the title's unsaved mark and the question asked
// when the window closes with an unsaved change.
//
// The waveform and its overview builders read the samples through spans; the
// blocks have one owner, and replace() or make_revert free the old block in
// place. So every change of the buffer or the snapshot cancels the builders
// first (soundWillChange) and hands the view its new spans before control
// returns to the event loop (soundChanged).

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "core/op_result.h"
#include "files/export_file.h"
#include "files/normalize_scaling.h"
#include "playback/playback.h"
#include "ui/app_delegate.h"
#include "ui/status_text.h"
#include "ui/waveform_view.h"

namespace qelp {
namespace {

std::span<const float> spanOf(const BufferView& view) {
  return {view.fBuffer, static_cast<size_t>(std::max<int64_t>(view.fBuffersize, 0))};
}

std::span<const float> snapshotSpan(const undo_struct& undo) {
  if (undo.bufsize <= 0 || undo.buf.data() == nullptr) return {};
  return {undo.buf.data(), static_cast<size_t>(undo.bufsize)};
}

bool same(std::span<const float> a, std::span<const float> b) {
  return a.data() == b.data() && a.size() == b.size();
}

// The largest magnitude, from the top of the pyramid: known once it is built.
std::optional<float> peakOf(const WaveformSource& source) {
  if (source.samples.empty()) return 0.0f;
  if (source.overview == nullptr ||
      source.overview->sampleCount() != static_cast<int64_t>(source.samples.size())) {
    return std::nullopt;
  }
  const OverviewPyramid& pyramid = *source.overview;
  const std::span<const MinMax> top = pyramid.level(pyramid.levelCount() - 1);
  MinMax all = MinMax::empty();
  for (const MinMax& m : top) all.extend(m);
  if (all.isEmpty()) return 0.0f;
  return std::max(std::fabs(all.min), std::fabs(all.max));
}

}  // namespace

QColor clipWarningColor() {
  // An amber that reads on the dark window, as a level meter's over-range mark.
  return QColor::fromRgb(0xff, 0xa0, 0x30);
}

// Set-up.

void AppDelegate::setUpSoundView() {
  if (window == nullptr) return;
  waveformView = window->findChild<WaveformView*>(QStringLiteral("waveformView"));
  ZoomInMenu = window->findChild<QAction*>(QStringLiteral("ZoomInMenu"));
  ZoomOutMenu = window->findChild<QAction*>(QStringLiteral("ZoomOutMenu"));
  WholeSoundMenu = window->findChild<QAction*>(QStringLiteral("WholeSoundMenu"));
  if (waveformView != nullptr) {
    // Window-wide, whatever has the focus; Ctrl+= too, as Ctrl+plus needs Shift on many layouts.
    if (ZoomInMenu != nullptr) {
      ZoomInMenu->setShortcuts(
          {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
      connect(ZoomInMenu, &QAction::triggered, waveformView, &WaveformView::zoomIn);
    }
    if (ZoomOutMenu != nullptr) {
      connect(ZoomOutMenu, &QAction::triggered, waveformView, &WaveformView::zoomOut);
    }
    if (WholeSoundMenu != nullptr) {
      connect(WholeSoundMenu, &QAction::triggered, waveformView, &WaveformView::showWholeSound);
    }
  }

  soundStatusLabel = new QLabel(window);
  soundStatusLabel->setObjectName(QStringLiteral("soundStatusLabel"));
  soundStatusLabel->setTextFormat(Qt::PlainText);
  // Light text on the dark window, as the menu titles.
  QPalette palette = soundStatusLabel->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.88f, 0.88f, 0.9f, 1.0f));
  soundStatusLabel->setPalette(palette);
  // The label must not widen the window for a long file name.
  soundStatusLabel->setMinimumWidth(1);
  soundStatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  window->statusBar()->addWidget(soundStatusLabel, 1);
  window->statusBar()->setSizeGripEnabled(false);
  showSoundStatus();
}

// The hook.

void AppDelegate::soundWillChange() {
  soundBuilder_.cancel();
  snapshotBuilder_.cancel();
  soundBuilding_ = 0;
  snapshotBuilding_ = 0;
}

void AppDelegate::soundChanged(const SoundChange& change) {
  const bool published = app_.buffer.generation() != shownPublication_;
  shownPublication_ = app_.buffer.generation();
  const std::span<const float> current = spanOf(app_.current());
  const std::span<const float> snapshot = snapshotSpan(ustruct);
  WaveformSource sound = waveformView != nullptr ? waveformView->sound() : WaveformSource{};
  WaveformSource older = waveformView != nullptr ? waveformView->snapshot() : WaveformSource{};

  switch (change.kind) {
    case SoundChange::Kind::Unchanged:
      break;
    case SoundChange::Kind::Loaded:
      history_.loaded(change.name, change.normalized);
      soundFilePath_ = std::exchange(loadingPath_, {});
      break;
    case SoundChange::Kind::Normalized:
      if (published) history_.normalizedInPlace();
      break;
    case SoundChange::Kind::Operation:
      // The snapshot is a copy of the sound the operation started from: it
      // takes that sound's pyramid instead of building it again.
      older = {snapshot, ++sourceGeneration_, sound.overview, nullptr};
      if (published) {
        history_.operated(change.label);
      } else {
        history_.snapshotTaken();
      }
      snapshotFilePath_ = soundFilePath_;
      break;
    case SoundChange::Kind::Reverted:
      // The storage was exchanged, not copied: the spans stay valid.
      std::swap(sound, older);
      history_.reverted();
      std::swap(soundFilePath_, snapshotFilePath_);
      break;
    case SoundChange::Kind::Cleared:
      history_.cleared();
      soundFilePath_.clear();
      break;
    case SoundChange::Kind::Recovered:
      history_.recovered(change.name);
      soundFilePath_ = std::exchange(loadingPath_, {});
      break;
  }
  if (change.kind != SoundChange::Kind::Reverted && published) {
    sound = {current, ++sourceGeneration_, nullptr, nullptr};
  }
  // Whatever happened around the hook, the view never keeps a span that is
  // not the buffer's or the snapshot's.
  if (!same(sound.samples, current)) sound = {current, ++sourceGeneration_, nullptr, nullptr};
  if (!same(older.samples, snapshot)) older = {snapshot, ++sourceGeneration_, nullptr, nullptr};
  if (current.empty() && history_.current().stage != SoundIdentity::Stage::None) {
    history_.cleared();
  }

  if (waveformView != nullptr) {
    waveformView->setSound(std::move(sound));
    waveformView->setSnapshot(std::move(older));
  }
  startMissingOverviews();

  loadedFileName = QString::fromStdString(history_.current().name);
  updateWindowTitle();
  if (window != nullptr) window->setWindowModified(history_.unsaved());
  showSoundStatus();
  keepRecoveryCopy();
}

void AppDelegate::startMissingOverviews() {
  if (waveformView == nullptr) return;
  const WaveformSource& sound = waveformView->sound();
  const WaveformSource& older = waveformView->snapshot();
  // A build already running for a source (after a revert, in the other
  // builder) is left to finish.
  const auto building = [this](uint64_t generation) {
    return generation == soundBuilding_ || generation == snapshotBuilding_;
  };
  if (!sound.samples.empty() && sound.overview == nullptr && !building(sound.generation)) {
    soundBuilding_ = sound.generation;
    soundBuilder_.start(nullptr, sound.samples, sound.generation);
  }
  if (!older.samples.empty() && older.overview == nullptr && !building(older.generation)) {
    snapshotBuilding_ = older.generation;
    snapshotBuilder_.start(nullptr, older.samples, older.generation);
  }
}

void AppDelegate::pollSoundView() {
  if (waveformView == nullptr) return;
  bool offered = false;
  for (OverviewBuilder* builder : {&soundBuilder_, &snapshotBuilder_}) {
    if (std::optional<BuiltOverview> built = builder->take()) {
      offered = waveformView->offerOverview(*built) || offered;
      uint64_t& building = builder == &soundBuilder_ ? soundBuilding_ : snapshotBuilding_;
      if (building == built->generation) building = 0;
    }
  }
  if (offered) showSoundStatus();  // the peak comes with the pyramid

  const BufferPlayer& player = playback_.mfplayer();
  const bool playing = player.playState.load(std::memory_order_acquire) != kIdle;
  waveformView->setPlayPosition(
      playing ? std::min(app_.totalFrames.load(std::memory_order_relaxed), app_.fBuffersize())
              : -1);
}

void AppDelegate::showSoundStatus() {
  if (soundStatusLabel == nullptr) return;
  SoundFacts facts;
  facts.identity = history_.current();
  facts.samples = app_.fBuffersize();
  facts.rate = app_.R;
  if (waveformView != nullptr) facts.peak = peakOf(waveformView->sound());
  if (facts.peak && *facts.peak > 1.0f) {
    // Counted once per publication, and only for a sound beyond full scale.
    if (clipCountGeneration_ != app_.buffer.generation()) {
      const BufferView view = app_.current();
      clipCount_ = countClipped(spanOf(view)).clipped;
      clipCountGeneration_ = app_.buffer.generation();
    }
    facts.clipped = clipCount_;
  }
  soundStatusLabel->setText(QString::fromStdString(soundStatusText(facts)));
  // The whole line in the warning colour while the sound clips.
  QPalette palette = soundStatusLabel->palette();
  palette.setColor(QPalette::WindowText,
                   levelClips(facts) ? clipWarningColor() : QColor::fromRgbF(0.88f, 0.88f, 0.9f, 1.0f));
  soundStatusLabel->setPalette(palette);
}

// The callers' halves.

void AppDelegate::soundLoaded(const std::string& path, bool loaded, float maxval,
                              bool normalizeChoice) {
  if (loaded) {
    loadingPath_ = path;
    soundChanged(
        SoundChange::loaded(QFileInfo(QString::fromStdString(path)).fileName().toStdString(),
                            scalingFor(maxval, normalizeChoice).has_value()));
  } else {
    soundChanged(SoundChange::normalizedInPlace());
  }
}

void AppDelegate::soundSaved(const std::string& path, uint64_t generation) {
  // The file has the samples the dialog was opened with; only when nothing
  // has been published since is the sound the saved file. (A change undone
  // by a second revert counts as a change: the mark stays, which is safe.)
  if (app_.buffer.generation() != generation) return;
  history_.saved(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
  soundFilePath_ = path;
  soundChanged(SoundChange::unchanged());
}

}  // namespace qelp
