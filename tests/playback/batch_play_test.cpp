// The play step of qelp-batch at any rate: render calls that last the same
// time whatever the rate, and a step that ends when its SECONDS are up even
// where the device cannot finish a fade-out in time.

#include <gtest/gtest.h>

#include "playback/batch_play.h"
#include "playback/call_frames.h"
#include "playback_harness.h"

namespace qelp {
namespace {

TEST(FramesPerCall, LastAboutElevenMillisecondsAtEveryRate) {
  const struct {
    double rate;
    uint32_t frames;
  } cases[] = {
      {48000.0, 512}, {44100.0, 470}, {96000.0, 1024}, {8000.0, 85}, {100.0, 1},
      {1.0, 1},       {0.0, 512},     {1e9, 8192},
  };
  for (const auto& c : cases) EXPECT_EQ(framesPerCallAt(c.rate), c.frames) << c.rate << " Hz";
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
