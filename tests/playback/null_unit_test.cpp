// SPDX-License-Identifier: MIT
// The silent output unit, whose own thread makes the render calls: playback
// ends and restarts on it, and the player can be torn down while it plays.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "core/sample_block.h"
#include "playback/output_unit.h"
#include "playback/playback.h"

namespace qelp {
namespace {

struct Ignore final : PlayerDelegate {
  void updateValue(float) override {}
  void resetMeter() override {}
  void resetPlayTitle() override { ++titleResets; }
  void midiNoteOn() override {}
  int titleResets = 0;
};

// Runs the player's requests until `done`, for at most ten seconds.
bool drainUntil(Playback& playback, PlayerDelegate& delegate, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    playback.drainRequests(delegate);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The setting reaches the unit, scaled with the rate.
TEST(NullOutputUnit, CallsOfTheSetFrames) {
  for (const auto& [setting, rate, frames] :
       {std::tuple{512u, 44100.0, 470u}, std::tuple{64u, 48000.0, 64u},
        std::tuple{32u, 96000.0, 64u}}) {
    AppState app;
    Playback playback(app, makeNullOutputUnit());
    playback.CreateAndConnectFpOutputUnit(rate, setting);
    EXPECT_EQ(playback.outputUnit()->framesPerCall(), frames) << setting << " at " << rate;
  }
}

TEST(NullOutputUnit, PlaysAtTheRequestedRateStopsItselfAndStartsAgain) {
  AppState app;
  Playback playback(app, makeNullOutputUnit());
  playback.CreateAndConnectFpOutputUnit(44100.0);
  EXPECT_EQ(app.R, 44100.0);
  OutputUnit& unit = *playback.outputUnit();
  const uint32_t frames = unit.framesPerCall();
  EXPECT_EQ(frames, 235u) << "256 frames at 48 kHz, the same time at 44.1 kHz";
  app.buffer.replace(*SampleBlock::copyOf(std::vector<float>(3 * frames, 0.25f)));
  Ignore ignore;

  for (int round = 0; round < 3; ++round) {
    playback.qelplay0();
    ASSERT_TRUE(playback.mfplayer().isPlaying.load());
    EXPECT_TRUE(
        drainUntil(playback, ignore,
                   [&] { return !playback.mfplayer().isPlaying.load() && !unit.isRunning(); }))
        << "round " << round;
    EXPECT_EQ(app.totalFrames.load(), 4 * frames) << "fade-in, playing, fade-out, run out";
  }
  EXPECT_EQ(ignore.titleResets, 3);
}

// Under the sanitizers this shows that no render call outlives the player.
TEST(NullOutputUnit, PlayerTornDownWhilePlayingStopsTheStreamFirst) {
  AppState app;
  app.buffer.replace(*SampleBlock::copyOf(std::vector<float>(48000 * 20, 0.25f)));
  {
    Playback playback(app, makeNullOutputUnit());
    playback.CreateAndConnectFpOutputUnit();
    playback.qelplay0();
    Ignore ignore;
    ASSERT_TRUE(drainUntil(playback, ignore, [&] { return app.totalFrames.load() >= 2 * 512; }));
    EXPECT_TRUE(playback.outputUnit()->isRunning());
  }  // torn down while the stream runs
}

}  // namespace
}  // namespace qelp
