// SPDX-License-Identifier: MIT
// The play step of qelp-batch at any rate: render calls that last the same
// time whatever the rate, and a step that ends when its SECONDS are up even
// where the device cannot finish a fade-out in time.

#include <gtest/gtest.h>

#include "playback/batch_play.h"
#include "playback/call_frames.h"
#include "playback_harness.h"

namespace qelp {
namespace {

// The setting is the frames at 48 kHz; every rate gets the same duration.
TEST(FramesPerCall, TheSettingAt48kHzLastsTheSameAtEveryRate) {
  const struct {
    double rate;
    uint32_t setting;
    uint32_t frames;
  } cases[] = {
      {48000.0, 256, 256}, {44100.0, 256, 235}, {96000.0, 256, 512}, {8000.0, 256, 43},
      {100.0, 256, 1},     {1.0, 256, 1},       {0.0, 256, 256},     {1e9, 256, 8192},
      {48000.0, 512, 512}, {44100.0, 512, 470}, {96000.0, 512, 1024}, {8000.0, 512, 85},
      {48000.0, 32, 32},   {44100.0, 32, 29},   {192000.0, 32, 128}, {0.0, 32, 32},
      {48000.0, 4096, 4096}, {96000.0, 4096, 8192}, {192000.0, 4096, 8192},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(framesPerCallAt(c.rate, c.setting), c.frames) << c.setting << " at " << c.rate;
  }
  EXPECT_EQ(framesPerCallAt(48000.0), kDefaultFramesAt48k);
  EXPECT_EQ(kDefaultFramesAt48k, 256u);
}

TEST(FramesPerCall, TheSettingsRange) {
  for (int64_t n : {32, 33, 256, 4095, 4096}) EXPECT_TRUE(framesSettingAllowed(n)) << n;
  for (int64_t n : {-1, 0, 31, 4097, 1 << 20}) EXPECT_FALSE(framesSettingAllowed(n)) << n;
}

// The manual unit makes no render call by itself: the fade-out asked for at
// the end of SECONDS never comes, as at a rate of a few hertz, where one call
// lasts seconds. The step ends anyway, with the player idle and ready.
TEST(PlayAndWait, EndsWhenTheFadeOutCannotComeInTime) {
  testing::PlayerHarness h;
  h.load(std::vector<float>(4096, 0.25f));
  const OpResult result = playAndWait(h.app, *h.playback, 0.0);
  EXPECT_TRUE(result.ok()) << result.error;
  EXPECT_FALSE(h.player().isPlaying.load());
  EXPECT_EQ(h.player().playState.load(), 0);
  EXPECT_FALSE(h.unit->isRunning());
  EXPECT_NE(h.takeLog().find("stopped at once"), std::string::npos);

  // It plays again, from the first frame, with its fade-in.
  h.playback->qelplay0();
  EXPECT_TRUE(h.player().isPlaying.load());
  const std::vector<float> first = h.call(64);
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(first[0], 0.0f);
  EXPECT_GT(first[63], 0.0f);
}

}  // namespace
}  // namespace qelp
