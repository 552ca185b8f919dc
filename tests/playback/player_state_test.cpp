// SPDX-License-Identifier: MIT
// The play-state machine of the render callback, call by call.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/alerts.h"
#include "playback/buffer_player.h"
#include "playback_harness.h"

namespace qelp::testing {
namespace {

// Checks samples, states, meter values and requests after single render calls, with the test as
// the only caller, so the results do not depend on timing. A test loads a sound, starts it with
// qelplay0 and then pulls output through the harness; the player's state moves on only in those
// calls and in the start and stop requests between them. Output is compared with expected samples
// computed here from the same input. What a call asked of the main thread stays queued until
// drain, so a test drains first when it wants to see only later requests. Calls are 8 frames long,
// except in the sine test, which keeps positions easy to work out by hand.
constexpr uint32_t N = 8;

// Distinct, exactly representable samples, none of them 0.
std::vector<float> ramp(int64_t count) {
  std::vector<float> x(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i)
    x[static_cast<size_t>(i)] = 0.25f + 0.001f * static_cast<float>(i);
  return x;
}

// The gain runs from 0 at frame 0 to 7/8 at frame 7, so full level is first reached in the call
// after the fade. The result is compared with EXPECT_EQ, so the player's own arithmetic has to
// give the same float.
float fadeIn(float x, uint32_t i) {
  return (x * static_cast<float>(i)) / static_cast<float>(N);
}
// The gain runs from 8/8 at frame 0 down to 1/8 at frame 7; zero is reached only by the silent
// call that follows.
float fadeOut(float x, uint32_t i) {
  return (x * static_cast<float>(N - i)) / static_cast<float>(N);
}

// `from` is the sound frame expected at out[0], and x must hold at least from + N samples. A
// failed ASSERT leaves only this helper, not the calling test, but it keeps the loop from indexing
// a short output.
void expectFadeIn(const std::vector<float>& out, const std::vector<float>& x, int64_t from) {
  ASSERT_EQ(out.size(), N);
  for (uint32_t i = 0; i < N; ++i) EXPECT_EQ(out[i], fadeIn(x[from + i], i)) << "frame " << i;
}
void expectPlayed(const std::vector<float>& out, const std::vector<float>& x, int64_t from) {
  ASSERT_EQ(out.size(), N);
  for (uint32_t i = 0; i < N; ++i) EXPECT_EQ(out[i], x[from + i]) << "frame " << i;
}
void expectFadeOut(const std::vector<float>& out, const std::vector<float>& x, int64_t from) {
  ASSERT_EQ(out.size(), N);
  for (uint32_t i = 0; i < N; ++i) EXPECT_EQ(out[i], fadeOut(x[from + i], i)) << "frame " << i;
}
// The size check matters here: a stopped unit gives an empty output, which would otherwise pass as
// silence.
void expectSilent(const std::vector<float>& out) {
  ASSERT_EQ(out.size(), N);
  for (float y : out) EXPECT_EQ(y, 0.0f);
}

TEST(PlayerStartUp, SetsTheRateAndTheStreamFormatFromTheUnit) {
  PlayerHarness h(44100.0);
  EXPECT_EQ(h.app.R, 44100.0);
  EXPECT_EQ(h.app.streamFormat.mSampleRate, 44100.0);
  EXPECT_EQ(h.app.streamFormat.mFormatID, 0x6C70636Du);
  EXPECT_EQ(h.app.streamFormat.mFormatFlags, 41u);
  EXPECT_EQ(h.app.streamFormat.mBytesPerFrame, 4u);
  EXPECT_EQ(h.player().playState.load(), 0);
  EXPECT_FALSE(h.unit->isRunning());

  // A rate passed in wins over the unit's own: the unit is made at 44100, yet R becomes 96000.
  AppState app;
  Playback atRunRate(app, std::make_unique<ManualOutputUnit>(44100.0));
  atRunRate.CreateAndConnectFpOutputUnit(96000.0);
  EXPECT_EQ(app.R, 96000.0);
}

// With 24 frames, 16 are left after the fade-in, which is not fewer than 2N, so the second call
// plays at full level. That leaves 8, just enough for the fade-out.
TEST(PlayerStates, ThreeCallsLongSoundPlaysEveryFrameThenStopsOnTheNextCall) {
  PlayerHarness h;
  const auto x = ramp(3 * N);
  h.load(x);
  h.playback->qelplay0();
  EXPECT_TRUE(h.player().isPlaying.load());
  EXPECT_EQ(h.player().playState.load(), kFadeIn);
  EXPECT_TRUE(h.unit->isRunning());

  expectFadeIn(h.call(N), x, 0);
  EXPECT_EQ(h.player().playState.load(), kPlaying);
  expectPlayed(h.call(N), x, N);
  EXPECT_EQ(h.player().playState.load(), kFadeOut);  // N frames left, fewer than 2N
  expectFadeOut(h.call(N), x, 2 * N);
  EXPECT_EQ(h.player().playState.load(), kIdle);
  EXPECT_FALSE(h.player().isPlaying.load());
  const RecordingDelegate afterFade = h.drain();
  EXPECT_TRUE(afterFade.saw("resetPlayTitle"));
  EXPECT_EQ(h.app.totalFrames.load(), 3 * N);

  // Nothing is left: the first silent call runs out of buffer and stops the
  // unit at once.
  expectSilent(h.call(N));
  EXPECT_FALSE(h.unit->isRunning());
  EXPECT_EQ(h.app.value.load(), 0.0f);
  EXPECT_TRUE(h.call(N).empty());
  h.drain();
  EXPECT_NE(h.takeLog().find("IdleCycle = 1\n"), std::string::npos);
}

// Of 36 frames, 28, 20 and 12 are left after the first three calls. Only 12 is below 2N = 16, so
// the fourth call fades frames 24 to 31 and the last 4 are dropped. With 2N or more left, another
// full call can be played and still leave N frames for the fade.
TEST(PlayerStates, FourAndAHalfCallsFadeOutInTheFourthCallAndNeverPlayTheRest) {
  PlayerHarness h;
  const auto x = ramp(4 * N + N / 2);
  h.load(x);
  h.playback->qelplay0();
  expectFadeIn(h.call(N), x, 0);
  expectPlayed(h.call(N), x, N);
  EXPECT_EQ(h.player().playState.load(), kPlaying);  // 2.5N left
  expectPlayed(h.call(N), x, 2 * N);
  EXPECT_EQ(h.player().playState.load(), kFadeOut);  // 1.5N left
  expectFadeOut(h.call(N), x, 3 * N);
  expectSilent(h.call(N));  // the last N/2 frames are not played
  EXPECT_FALSE(h.unit->isRunning());
}

// Five frames get gains 0/8 to 4/8 and the other three frames of the call are zero. The same call
// also ends the playback and stops the unit, without passing through a fade-out call.
TEST(PlayerStates, SoundShorterThanOneCallFadesInWhatExistsAndStopsWithTheIdleTitle) {
  PlayerHarness h;
  const auto x = ramp(N / 2 + 1);
  h.load(x);
  h.playback->qelplay0();
  const auto out = h.call(N);
  ASSERT_EQ(out.size(), N);
  for (uint32_t i = 0; i < N; ++i) {
    EXPECT_EQ(out[i], i < x.size() ? fadeIn(x[i], i) : 0.0f) << "frame " << i;
  }
  EXPECT_FALSE(h.unit->isRunning());
  EXPECT_FALSE(h.player().isPlaying.load());
  EXPECT_EQ(h.player().playState.load(), kIdle);
  EXPECT_EQ(h.app.value.load(), 0.0f);
  const RecordingDelegate d = h.drain();
  EXPECT_TRUE(d.saw("resetPlayTitle")) << "the button must not stay on its stop title";
  EXPECT_TRUE(d.saw("resetMeter"));
  ASSERT_FALSE(d.values.empty());
  EXPECT_EQ(d.values.back(), 0.0f);
}

TEST(PlayerStates, StopRequestFadesOutTheNextCallThenThreeSilentCallsStopTheUnit) {
  PlayerHarness h;
  const auto x = ramp(100 * N);
  h.load(x);
  h.playback->qelplay0();
  h.call(N);
  h.call(N);
  h.call(N);
  h.playback->fbstop0();
  // The request only changes the state; isPlaying stays true until the next render call has faded
  // frames 24 to 31.
  EXPECT_EQ(h.player().playState.load(), kFadeOut);
  EXPECT_TRUE(h.player().isPlaying.load());
  expectFadeOut(h.call(N), x, 3 * N);
  EXPECT_FALSE(h.player().isPlaying.load());
  EXPECT_TRUE(h.drain().saw("resetPlayTitle"));
  // Empties the log, so that the exact comparison at the end sees only lines from the silent
  // calls.
  h.takeLog();

  expectSilent(h.call(N));
  expectSilent(h.call(N));
  EXPECT_TRUE(h.unit->isRunning());
  expectSilent(h.call(N));
  EXPECT_FALSE(h.unit->isRunning());
  h.drain();
  EXPECT_EQ(h.takeLog(), "IdleCycle = 1\nIdleCycle = 0\n");
}

TEST(PlayerStates, StartDuringTheSilentCallsRestartsFromTheFirstFrameOnTheRunningUnit) {
  PlayerHarness h;
  const auto x = ramp(100 * N);
  h.load(x);
  h.playback->qelplay0();
  h.call(N);
  h.call(N);
  h.playback->fbstop0();
  h.call(N);  // fade-out
  h.call(N);  // first silent call
  // Both conditions must hold for the restart to fall in the gap being tested: playback over, unit
  // not yet stopped.
  ASSERT_TRUE(h.unit->isRunning());
  ASSERT_FALSE(h.player().isPlaying.load());

  h.playback->qelplay0();
  EXPECT_TRUE(h.player().isPlaying.load());
  expectFadeIn(h.call(N), x, 0);
  expectPlayed(h.call(N), x, N);
  // Two more calls: the old playback's idle count does not stop this one.
  h.call(N);
  h.call(N);
  EXPECT_TRUE(h.unit->isRunning());
  EXPECT_EQ(h.player().playState.load(), kPlaying);
}

TEST(PlayerStates, SecondStartWhilePlayingIsIgnored) {
  PlayerHarness h;
  const auto x = ramp(100 * N);
  h.load(x);
  h.playback->qelplay0();
  h.call(N);
  h.call(N);
  const int starts = h.unit->starts();
  h.playback->qelplay0();
  EXPECT_EQ(h.unit->starts(), starts);
  // Two calls of 8 frames put the position at 16; a restart would have set it back, and the next
  // call would fade in from frame 0.
  EXPECT_EQ(h.player().framePosition.load(), 2.0 * N);
  expectPlayed(h.call(N), x, 2 * N);
}

TEST(PlayerStates, StopWhileNotPlayingAndStartWithoutSoundChangeNothing) {
  PlayerHarness h;
  h.playback->fbstop0();
  EXPECT_EQ(h.player().playState.load(), kIdle);
  h.playback->qelplay0();
  EXPECT_FALSE(h.player().isPlaying.load());
  EXPECT_EQ(h.unit->starts(), 0);
  // The refusal is logged by qelplay0 itself, so it can be read without a drain.
  EXPECT_NE(h.takeLog().find("NULL Buffer!\n"), std::string::npos);
}

TEST(PlayerStates, CallWithoutBufferIsSilentAndChangesNothing) {
  PlayerHarness h;
  h.load(ramp(10 * N));
  h.playback->qelplay0();
  h.call(N);
  h.app.buffer.replace(SampleBlock{});
  expectSilent(h.call(N));
  // Losing the buffer does not end the playback: the state stays, and totalFrames still holds only
  // the 8 frames of the fade-in.
  EXPECT_EQ(h.player().playState.load(), kPlaying);
  EXPECT_EQ(h.app.totalFrames.load(), N);
  h.drain();
  EXPECT_NE(h.takeLog().find("Can't access input buffer\n"), std::string::npos);
}

// A shorter buffer published during playback: the player never reads past
// its end, the call runs out at once and the unit stops.
TEST(PlayerStates, BufferShortenedDuringPlaybackRunsOutWithoutReadingPastItsEnd) {
  PlayerHarness h;
  h.load(ramp(100 * N));
  h.playback->qelplay0();
  for (int i = 0; i < 5; ++i) h.call(N);
  // The position is already 40 while the new sound has 16 frames, so there is nothing left to fade
  // out.
  h.load(ramp(2 * N));
  expectSilent(h.call(N));
  EXPECT_FALSE(h.unit->isRunning());
  EXPECT_FALSE(h.player().isPlaying.load());
}

TEST(PlayerStates, FailedStartShowsTheAlertKeepsTheSoundAndPlaysNothing) {
  struct Alerts final : AlertPresenter {
    void showAlert(AlertStyle style, std::string_view title, std::string_view message,
                   std::string_view) override {
      critical = style == AlertStyle::Critical;
      // Copies the text, because the views need not stay valid after the call returns.
      shown = std::string(title) + "|" + std::string(message);
    }
    bool critical = false;
    std::string shown;
  } alerts;
  setAlertPresenter(&alerts);
  PlayerHarness h;
  const auto x = ramp(10 * N);
  h.load(x);
  // Kept to show later that the failed start left the very same sample memory in place, not an
  // equal copy.
  const float* sound = h.app.current().fBuffer;
  h.unit->failNextStart(-50);
  ::testing::internal::CaptureStderr();
  h.playback->qelplay0();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The presenter is a local object, so it must be unregistered before the test returns.
  setAlertPresenter(nullptr);

  EXPECT_EQ(err, "Error: Couldn't start output unit (-50)\n");
  EXPECT_TRUE(alerts.critical);
  EXPECT_EQ(alerts.shown, "QELP: Error:|Couldn't start output unit (-50)");
  EXPECT_FALSE(h.player().isPlaying.load());
  // The state has to be back at idle, or the next press would be ignored as a second start during
  // playback.
  EXPECT_EQ(h.player().playState.load(), kIdle);
  EXPECT_FALSE(h.unit->isRunning());
  EXPECT_EQ(h.app.current().fBuffer, sound);

  h.playback->qelplay0();  // the next press plays
  expectFadeIn(h.call(N), x, 0);
}

// The second call covers frames 8 to 15, with -0.9 at frame 11 and 0.5 at frame 13. Choosing by
// magnitude but storing the sample gives -0.9; a plain maximum would give 0.5.
TEST(PlayerMeter, PeakKeepsTheSignOfTheLargestSample) {
  PlayerHarness h;
  std::vector<float> x(20 * N, 0.1f);
  x[N + 3] = -0.9f;
  x[N + 5] = 0.5f;
  h.load(x);
  h.playback->qelplay0();
  h.call(N);
  // Takes away the fade-in's meter update, so that exactly one value is left to check.
  h.drain();
  h.call(N);
  EXPECT_EQ(h.app.value.load(), -0.9f);
  const RecordingDelegate d = h.drain();
  ASSERT_EQ(d.values.size(), 1u);
  EXPECT_EQ(d.values[0], -0.9f);
}

TEST(PlayerMeter, RmsOfAFullScaleSineIsAlmostOne) {
  PlayerHarness h;
  constexpr uint32_t kFrames = 512;
  std::vector<float> x(40 * kFrames);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(i) / 64.0));
  }
  h.load(x);
  h.player().rmsMode = true;
  h.playback->qelplay0();
  h.call(kFrames);
  h.call(kFrames);
  // 512 frames hold 8 whole periods of 64, so the mean square is 1/2 and the meter shows 1.414 *
  // 0.70711 = 0.99985. The second call is measured because the first is lowered by the fade-in.
  EXPECT_NEAR(h.app.value.load(), 0.99985f, 2e-5f);
}

TEST(PlayerMeter, RmsCountsFramesPastTheEndAsSilence) {
  PlayerHarness h;
  h.load(std::vector<float>(N / 2, 1.0f));  // half a call at full scale
  h.player().rmsMode = true;
  h.playback->qelplay0();
  h.call(N);
  const RecordingDelegate d = h.drain();
  // Fade-in gains 0/8 .. 3/8 over the four frames, divided by all 8 frames.
  const float s = (0.0f + 1.0f / 64 + 4.0f / 64) + 9.0f / 64;
  // The sum is 14/64 = 0.21875, so over 8 frames the meter shows 1.414 * sqrt(0.21875 / 8), about
  // 0.234. Dividing by the 4 existing frames would give about 0.331.
  const float expected =
      static_cast<float>(1.414 * static_cast<double>(std::sqrt(s / static_cast<float>(N))));
  ASSERT_GE(d.values.size(), 2u);
  EXPECT_EQ(d.values[0], 0.0f);  // the run-out refresh
  EXPECT_EQ(d.values[1], expected);
  EXPECT_EQ(h.app.value.load(), 0.0f);
}

TEST(PlayerMeter, ModeChangeTakesEffectOnTheNextCall) {
  PlayerHarness h;
  h.load(std::vector<float>(20 * N, -0.5f));
  h.playback->qelplay0();
  h.call(N);
  h.call(N);
  EXPECT_EQ(h.app.value.load(), -0.5f);
  h.player().rmsMode = true;
  h.call(N);
  // RMS drops the sign: a constant -0.5 reads as 1.414 * 0.5 = 0.707.
  EXPECT_NEAR(h.app.value.load(), 0.707f, 1e-6f);
}

TEST(PlayerRequests, ArriveInTheOrderTheRenderThreadMadeThem) {
  PlayerHarness h;
  const auto x = ramp(3 * N);
  h.load(x);
  h.playback->qelplay0();
  h.call(N);
  h.call(N);
  h.call(N);
  h.call(N);
  const RecordingDelegate d = h.drain();
  const std::vector<std::string> expected = {
      "updateValue",                                                 // fade-in
      "updateValue",                                                 // playing
      "updateValue", "resetPlayTitle", "resetMeter",                 // fade-out
      "updateValue", "updateValue",    "resetMeter", "updateValue",  // ran out, idle
  };
  EXPECT_EQ(d.calls, expected);
  // Samples and gain both rise during the fade-in, so its peak is the last frame, x[7] * 7/8. The
  // playing call likewise peaks at its last frame, x[15].
  EXPECT_EQ(d.values[0], fadeIn(x[N - 1], N - 1));
  EXPECT_EQ(d.values[1], x[2 * N - 1]);
}

}  // namespace
}  // namespace qelp::testing
