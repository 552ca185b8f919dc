// SPDX-License-Identifier: MIT
// The output lost and found, on the manual unit: a device that goes away
// during a playback ends it at once (the play title back to "Play"), says at
// which second, and is replaced by the device that answers next, or by the
// silent unit, which says that it is silent; a start on a silent output
// looks for a device first. qelp-batch's play step fails with the moment.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "playback/batch_play.h"
#include "playback_harness.h"

namespace qelp {
namespace {

using testing::PlayerHarness;
using testing::RecordingDelegate;

// Hands out the units queued in it, then none (no device answers).
struct Replacements {
  std::vector<std::unique_ptr<ManualOutputUnit>> queued;
  int asked = 0;

  ManualOutputUnit* add() {
    queued.push_back(std::make_unique<ManualOutputUnit>());
    return queued.back().get();
  }
  Playback::OutputFactory factory() {
    return [this]() -> std::unique_ptr<OutputUnit> {
      ++asked;
      if (queued.empty()) return nullptr;
      auto unit = std::move(queued.front());
      queued.erase(queued.begin());
      return unit;
    };
  }
};

bool hasNotice(const RecordingDelegate& d, OutputNotice::Kind kind, const std::string& part) {
  for (const OutputNotice& n : d.notices) {
    if (n.kind == kind && n.text.find(part) != std::string::npos) return true;
  }
  return false;
}

// 1 s of sound at 48 kHz, played for about 0.25 s (47 calls of 256, the first the fade-in).
void playQuarterSecond(PlayerHarness& h) {
  h.load(std::vector<float>(48000, 0.5f));
  h.playback->qelplay0();
  for (int i = 0; i < 47; ++i) ASSERT_EQ(h.call(256).size(), 256u);
  ASSERT_TRUE(h.player().isPlaying.load());
}

TEST(OutputLoss, ADeviceGoneDuringPlayEndsItAndSaysWhen) {
  Replacements devices;
  ManualOutputUnit* next = devices.add();
  PlayerHarness h(48000.0, devices.factory());
  playQuarterSecond(h);
  h.drain();

  h.unit->loseDevice();
  const RecordingDelegate d = h.drain();
  EXPECT_FALSE(h.player().isPlaying.load());
  EXPECT_EQ(h.player().playState.load(), kIdle);
  EXPECT_TRUE(d.saw("resetPlayTitle")) << "the button must not keep saying Stop";
  EXPECT_TRUE(d.saw("resetMeter"));
  EXPECT_TRUE(hasNotice(d, OutputNotice::kLost, "Audio output lost at 0.3 s of 1.0 s"));
  EXPECT_TRUE(
      hasNotice(d, OutputNotice::kLost, "Audio output lost at 0.3 s of 1.0 s; manual answers now"));
  EXPECT_EQ(h.playback->outputLosses(), 1u);
  EXPECT_NEAR(h.playback->lastOutputLoss().at, 47.0 * 256 / 48000.0, 1e-9);
  EXPECT_EQ(h.playback->outputUnit(), next);

  // Play again: on the new device, from the first frame, with the fade-in.
  h.playback->qelplay0();
  EXPECT_TRUE(h.player().isPlaying.load());
  ASSERT_TRUE(next->render(64));
  EXPECT_EQ(next->output()[0], 0.0f);
  EXPECT_GT(next->output()[63], 0.0f);
  EXPECT_TRUE(h.drain().notices.empty()) << "nothing more to say";
}

TEST(OutputLoss, WithoutAnyServerTheOutputSaysItIsSilent) {
  Replacements none;
  PlayerHarness h(48000.0, none.factory());
  playQuarterSecond(h);
  h.unit->loseDevice();
  const RecordingDelegate d = h.drain();
  EXPECT_TRUE(hasNotice(d, OutputNotice::kLost, "Audio output lost at 0.3 s of 1.0 s"));
  EXPECT_TRUE(hasNotice(d, OutputNotice::kLost, "silent until one is back"));
  ASSERT_NE(h.playback->outputUnit(), nullptr);
  EXPECT_TRUE(h.playback->outputUnit()->silent());
  EXPECT_EQ(none.asked, 1);

  // A press of Play looks for a device once more, then plays silently and
  // says so: the cursor and the meter run, and the user knows why nothing
  // is heard.
  h.playback->qelplay0();
  EXPECT_EQ(none.asked, 2);
  EXPECT_TRUE(h.player().isPlaying.load());
  const RecordingDelegate started = h.drain();
  EXPECT_TRUE(
      hasNotice(started, OutputNotice::kSilent, "No audio output device: playback is silent"));
  h.playback->halt();
}

TEST(OutputLoss, APlayOnTheSilentOutputTakesADeviceThatIsBack) {
  Replacements devices;
  PlayerHarness h(48000.0, devices.factory());
  h.load(std::vector<float>(48000, 0.5f));
  h.unit->loseDevice();  // lost while idle: no moment to tell
  const RecordingDelegate lost = h.drain();
  EXPECT_TRUE(hasNotice(lost, OutputNotice::kLost, "Audio output lost: no sound server"));
  EXPECT_FALSE(lost.saw("resetPlayTitle"));
  ASSERT_TRUE(h.playback->outputUnit()->silent());

  ManualOutputUnit* back = devices.add();  // the server is back
  h.playback->qelplay0();
  EXPECT_EQ(h.playback->outputUnit(), back);
  EXPECT_TRUE(back->isRunning());
  EXPECT_TRUE(hasNotice(h.drain(), OutputNotice::kFound, "Audio output: manual"));
  ASSERT_TRUE(back->render(64));
  EXPECT_GT(back->output()[63], 0.0f);
}

TEST(OutputLoss, ALostDeviceIsFoundAtTheStartItself) {
  Replacements devices;
  ManualOutputUnit* next = devices.add();
  PlayerHarness h(48000.0, devices.factory());
  h.load(std::vector<float>(48000, 0.5f));
  h.unit->loseDevice();
  // No drain in between: the start finds the loss and plays on the new one.
  h.playback->qelplay0();
  EXPECT_EQ(h.playback->outputUnit(), next);
  EXPECT_TRUE(h.player().isPlaying.load());
  EXPECT_TRUE(next->render(256));
}

// Without any device from the start: the player says so once it is set up,
// and again at each start, not once more while that word is still unread.
TEST(OutputLoss, ASilentStartIsSaid) {
  AppState app;
  Playback playback(app, makeNullOutputUnit());
  playback.CreateAndConnectFpOutputUnit();
  app.buffer.replace(*SampleBlock::copyOf(std::vector<float>(4800, 0.5f)));
  playback.qelplay0();
  RecordingDelegate d;
  playback.drainRequests(d);
  ASSERT_EQ(d.notices.size(), 1u);
  EXPECT_EQ(d.notices[0].kind, OutputNotice::kSilent);
  EXPECT_EQ(d.notices[0].text, "No audio output device: playback is silent");
  playback.halt();
  playback.qelplay0();
  RecordingDelegate again;
  playback.drainRequests(again);
  ASSERT_EQ(again.notices.size(), 1u);
  EXPECT_EQ(again.notices[0].kind, OutputNotice::kSilent);
  playback.halt();
}

TEST(PlayAndWait, FailsNamingTheMomentTheOutputWasLost) {
  Replacements none;
  PlayerHarness h(48000.0, none.factory());
  h.load(std::vector<float>(480000, 0.5f));  // 10 s
  OpResult result;
  std::thread batch([&] { result = playAndWait(h.app, *h.playback, std::nullopt); });
  // The start has set the player up and started the unit.
  while (!h.player().isPlaying.load() || !h.unit->isRunning()) std::this_thread::yield();
  for (int i = 0; i < 356; ++i) EXPECT_EQ(h.call(256).size(), 256u);  // 1.9 s
  h.unit->loseDevice();
  batch.join();
  EXPECT_EQ(result.error, "output lost at 1.9 s of 10.0 s");
  EXPECT_FALSE(h.player().isPlaying.load());
}

}  // namespace
}  // namespace qelp
