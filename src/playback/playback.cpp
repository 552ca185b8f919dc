// SPDX-License-Identifier: MIT
#include "playback/playback.h"

#include <cstdio>
#include <thread>

#include "core/fatal.h"
#include "core/log.h"
#include "playback/check_error.h"
#include "playback/memory_lock.h"
#include "playback/midi_system.h"

namespace qelp {
namespace {

constexpr const char* kSilentText = "No audio output device: playback is silent";

// The start request may wait here for at most the rest of one render call;
// the render thread only ever tries this lock.
class StartLock {
 public:
  explicit StartLock(BufferPlayer& player) : player_(player) {
    while (!player_.tryLockRender()) std::this_thread::yield();
  }
  ~StartLock() { player_.unlockRender(); }
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;

 private:
  BufferPlayer& player_;
};

}  // namespace

Playback::Playback(AppState& app) : Playback(app, nullptr, &makeRtAudioOutputUnit) {}

Playback::Playback(AppState& app, std::unique_ptr<OutputUnit> unit, OutputFactory replacements)
    : app_(app),
      replacements_(std::move(replacements)),
      renderContext_{RenderShared{app.buffer, app.value, app.totalFrames}, player_, nullptr,
                     renderRequests_},
      unit_(std::move(unit)) {}

Playback::~Playback() {
  // The render and MIDI threads use the player, the queues and the contexts:
  // they end first.
  stop();
  midi_.reset();
}

void Playback::stop() {
  if (unit_) unit_->stop();
}

void Playback::halt() {
  if (unit_) unit_->halt();
  StartLock lock(player_);
  player_.isPlaying.store(false, std::memory_order_release);
  player_.playState.store(kIdle, std::memory_order_release);
}

void Playback::CreateAndConnectFpOutputUnit(std::optional<double> rate, uint32_t framesAt48k) {
  framesAt48k_ = framesAt48k;
  if (!unit_) {
    if (replacements_) unit_ = replacements_();
    if (!unit_) unit_ = makeNullOutputUnit();
  }
  if (unit_ && unit_->silent()) notify(OutputNotice::kSilent, kSilentText);
  if (!unit_) {
    std::fputs("can't get output unit", stdout);
    std::fflush(stdout);
    fatal(255);
  }
  renderContext_.unit = unit_.get();
  unit_->setFramesAt48k(framesAt48k);
  const UnitStatus opened = unit_->open(rate, &MFloatBufRenderProc, &renderContext_);
  CheckError(opened.status, opened.operation);
  player_.outputUnit = unit_.get();
  app_.R = unit_->sampleRate();
  app_.streamFormat = monoFloatStreamFormat(app_.R);
  // After the open: the back end's threads and buffers are among the pages.
  lockProcessMemoryOnce(this, sizeof *this);
}

void Playback::createMIDI() {
  midi_ = std::make_unique<MidiSystem>();
  const MidiSystem::Result result = midi_->open([this] { return addMidiSource(); });
  CheckError(result.status, result.operation);
  if (result.anySystem) {
    logf("MIDI Sources: %ld\n", result.sources);
  } else {
    logf("No MIDI system (no ALSA sequencer, no JACK server): running without MIDI input\n");
  }
  player_.midiInputPort = result.ports;
  app_.omni.store(true, std::memory_order_relaxed);
}

MidiReadContext* Playback::addMidiSource() {
  midiSources_.push_back(std::make_unique<MidiReadContext>(app_.omni, app_.channel, &wake_));
  return midiSources_.back().get();
}

int Playback::qelplay0() {
  if (player_.isPlaying.load(std::memory_order_acquire)) return 0;
  if (unit_ && unit_->lost()) retireLostUnit();
  if (unit_ && unit_->silent() && !replaceSilentUnit()) {
    // Said once for each start, not again while the word is still queued.
    bool queued = false;
    for (const OutputNotice& n : notices_) queued = queued || n.kind == OutputNotice::kSilent;
    if (!queued) notify(OutputNotice::kSilent, kSilentText);
  }
  const BufferView view = app_.current();
  logf("fBuffersize = %lld\n", static_cast<long long>(view.fBuffersize));
  if (view.fBuffer == nullptr) {
    logf("NULL Buffer!\n");
    return 0;
  }
  if (unit_ == nullptr || player_.outputUnit == nullptr) return 0;  // not set up: no output
  {
    // Everything a render call reads is in place before the unit starts.
    StartLock lock(player_);
    // The vector kernels are looked up here, once per start, never in a
    // render call.
    renderContext_.kernels = renderKernels();
    app_.totalFrames.store(0, std::memory_order_relaxed);
    player_.framePosition.store(0.0, std::memory_order_relaxed);
    player_.idleCycles.store(2, std::memory_order_relaxed);
    player_.isPlaying.store(true, std::memory_order_release);
    player_.playState.store(kFadeIn, std::memory_order_release);
  }
  const int32_t status = unit_->start();
  if (status != 0) {
    // The program, the sound and the snapshot stay; nothing plays.
    {
      StartLock lock(player_);
      player_.isPlaying.store(false, std::memory_order_release);
      player_.playState.store(kIdle, std::memory_order_release);
    }
    ReportError(status, "Couldn't start output unit");
    return 0;
  }
  logf("_____________________________________________\n\n");
  return 0;
}

int Playback::fbstop0() {
  if (player_.outputUnit == nullptr || !player_.isPlaying.load(std::memory_order_acquire)) return 0;
  // Only a state that is still playing becomes a fade-out: if the render
  // thread has just finished, the stop has nothing left to do.
  int32_t state = player_.playState.load(std::memory_order_acquire);
  while (state != kIdle &&
         !player_.playState.compare_exchange_weak(state, kFadeOut, std::memory_order_acq_rel)) {
  }
  return 0;
}

void Playback::notify(OutputNotice::Kind kind, std::string text) {
  notices_.push_back(OutputNotice{kind, std::move(text)});
}

void Playback::installUnit(std::unique_ptr<OutputUnit> unit) {
  // No call of the old unit runs once it has stopped; the new one's first
  // call comes after its open has begun, and finds itself in the context.
  if (unit_) unit_->stop();
  const auto openUnit = [this](OutputUnit& u) {
    renderContext_.unit = &u;
    player_.outputUnit = &u;
    u.setFramesAt48k(framesAt48k_);
    // The sound is at R: the new device plays it at R too.
    return u.open(app_.R, &MFloatBufRenderProc, &renderContext_);
  };
  if (unit) {
    const UnitStatus opened = openUnit(*unit);
    if (!opened.ok()) {
      logf("Audio output: %s (%s)\n", opened.operation, errorCodeText(opened.status).c_str());
      unit.reset();
    }
  }
  if (!unit) {
    unit = makeNullOutputUnit();
    openUnit(*unit);
  }
  unit_ = std::move(unit);
}

void Playback::retireLostUnit() {
  const double rate = app_.R > 0 ? app_.R : 48000.0;
  lastLoss_.playing = player_.isPlaying.load(std::memory_order_acquire);
  lastLoss_.at = lastLoss_.playing
                     ? static_cast<double>(app_.totalFrames.load(std::memory_order_relaxed)) / rate
                     : 0.0;
  lastLoss_.of = static_cast<double>(app_.fBuffersize()) / rate;
  ++losses_;
  {
    StartLock lock(player_);
    player_.isPlaying.store(false, std::memory_order_release);
    player_.playState.store(kIdle, std::memory_order_release);
  }
  app_.value.store(0.0f, std::memory_order_relaxed);
  if (lastLoss_.playing) titleResetPending_ = true;
  char moment[96] = "Audio output lost";
  if (lastLoss_.playing) {
    std::snprintf(moment, sizeof moment, "Audio output lost at %.1f s of %.1f s", lastLoss_.at,
                  lastLoss_.of);
  }
  installUnit(replacements_ ? replacements_() : nullptr);
  nextProbe_ = std::chrono::steady_clock::now() + kProbeInterval;
  if (unit_->silent()) {
    notify(OutputNotice::kLost,
           std::string(moment) + ": no sound server answers; playback is silent until one is back");
  } else {
    notify(OutputNotice::kLost, std::string(moment) + "; " + unit_->name() + " answers now");
  }
}

bool Playback::replaceSilentUnit() {
  if (!replacements_) return false;
  nextProbe_ = std::chrono::steady_clock::now() + kProbeInterval;
  std::unique_ptr<OutputUnit> unit = replacements_();
  if (!unit) return false;
  installUnit(std::move(unit));
  if (unit_->silent()) return false;
  notify(OutputNotice::kFound, std::string("Audio output: ") + unit_->name());
  return true;
}

void Playback::serviceOutput() {
  if (!unit_) return;
  if (unit_->lost()) {
    retireLostUnit();
  } else if (unit_->silent() && !player_.isPlaying.load(std::memory_order_acquire) &&
             !unit_->isRunning() && std::chrono::steady_clock::now() >= nextProbe_) {
    replaceSilentUnit();
  }
}

void Playback::drainRequests(PlayerDelegate& delegate) {
  serviceOutput();
  while (const auto request = renderRequests_.pop()) {
    switch (request->kind) {
      case RenderRequest::kUpdateValue:
        delegate.updateValue(request->value);
        break;
      case RenderRequest::kResetMeter:
        delegate.resetMeter();
        break;
      case RenderRequest::kResetPlayTitle:
        delegate.resetPlayTitle();
        break;
      case RenderRequest::kCantAccessBuffer:
        logf("Can't access input buffer\n");
        break;
      case RenderRequest::kIdleCycle:
        logf("IdleCycle = %d\n", request->count);
        break;
    }
  }
  // After the requests that did arrive: the line comes where the gap was.
  if (const uint64_t dropped = renderRequests_.takeDropped(); dropped != 0) {
    logf("%llu requests from the render thread were dropped\n",
         static_cast<unsigned long long>(dropped));
  }
  for (const auto& source : midiSources_) {
    while (const auto request = source->queue.pop()) {
      switch (request->kind) {
        case MidiRequest::kMessageLine:
          logf("Channel: %x, Message: %x\n", request->channel, request->type);
          break;
        case MidiRequest::kNoteOnLine:
          logf("NOTE ON\n");
          break;
        case MidiRequest::kNoteOn:
          delegate.midiNoteOn();
          break;
      }
    }
    if (const uint64_t dropped = source->queue.takeDropped(); dropped != 0) {
      logf("%llu requests from the MIDI thread were dropped\n",
           static_cast<unsigned long long>(dropped));
    }
  }
  if (titleResetPending_) {
    titleResetPending_ = false;
    delegate.resetPlayTitle();
    delegate.resetMeter();
  }
  // Taken first: a delegate may start a playback, which may add a notice.
  std::vector<OutputNotice> notices;
  notices.swap(notices_);
  for (const OutputNotice& notice : notices) delegate.outputNotice(notice);
}

}  // namespace qelp
