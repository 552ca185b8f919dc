// SPDX-License-Identifier: MIT
#pragma once
// A player on the manual output unit: the test makes each render call itself
// and reads what the render thread asked of the main thread.

#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/log.h"
#include "core/sample_block.h"
#include "playback/output_unit.h"
#include "playback/playback.h"
#include "playback/player_delegate.h"

namespace qelp::testing {

// Records the delegate calls; presses like the window's play button when a
// MIDI task arrives (nothing happens while no sound is loaded).
class RecordingDelegate final : public PlayerDelegate {
 public:
  RecordingDelegate() = default;
  RecordingDelegate(Playback* playback, const AppState* app) : playback_(playback), app_(app) {}

  void updateValue(float v) override {
    calls.push_back("updateValue");
    values.push_back(v);
  }
  void resetMeter() override { calls.push_back("resetMeter"); }
  void resetPlayTitle() override { calls.push_back("resetPlayTitle"); }
  void outputNotice(const OutputNotice& notice) override { notices.push_back(notice); }
  void midiNoteOn() override {
    calls.push_back("midiNoteOn");
    if (playback_ == nullptr || app_->fBuffersize() == 0) return;
    if (playback_->mfplayer().playState.load() == 0) {
      playback_->qelplay0();
    } else {
      playback_->fbstop0();
    }
  }

  bool saw(const std::string& call) const {
    for (const auto& c : calls) {
      if (c == call) return true;
    }
    return false;
  }

  std::vector<std::string> calls;
  std::vector<float> values;
  std::vector<OutputNotice> notices;

 private:
  Playback* playback_ = nullptr;
  const AppState* app_ = nullptr;
};

struct PlayerHarness {
  explicit PlayerHarness(double deviceRate = 48000.0,
                         Playback::OutputFactory replacements = nullptr) {
    auto owned = std::make_unique<ManualOutputUnit>(deviceRate);
    unit = owned.get();
    playback = std::make_unique<Playback>(app, std::move(owned), std::move(replacements));
    playback->CreateAndConnectFpOutputUnit();
    setLogSink([this](std::string_view text) { log += text; });
  }
  ~PlayerHarness() {
    playback.reset();
    setLogSink({});
  }

  void load(const std::vector<float>& samples) {
    app.buffer.replace(*SampleBlock::copyOf(samples));
  }

  BufferPlayer& player() { return playback->mfplayer(); }

  // One render call; the output of the call.
  std::vector<float> call(uint32_t frames) {
    if (!unit->render(frames)) return {};
    const auto out = unit->output();
    return {out.begin(), out.end()};
  }

  // The requests made since the last drain.
  RecordingDelegate drain() {
    RecordingDelegate d(playback.get(), &app);
    playback->drainRequests(d);
    return d;
  }

  std::string takeLog() {
    std::string text;
    text.swap(log);
    return text;
  }

  AppState app;
  ManualOutputUnit* unit = nullptr;
  std::unique_ptr<Playback> playback;
  std::string log;
};

}  // namespace qelp::testing
