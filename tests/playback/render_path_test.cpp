// SPDX-License-Identifier: MIT
// The render thread's floating-point mode, and the requests it cannot post.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/sample_block.h"
#include "playback/buffer_player.h"
#include "playback/output_unit.h"
#include "playback/render_float_mode.h"
#include "playback/render_proc.h"
#include "playback_harness.h"

namespace qelp::testing {
namespace {

constexpr uint32_t N = 8;

// The render callback, then what the control register says on the thread it
// ran on, before the call returns to the unit.
struct ModeSeen {
  RenderContext* context = nullptr;
  bool on = false;
  int calls = 0;
};
int32_t renderAndReadMode(void* user, float* out, uint32_t frames) {
  auto& seen = *static_cast<ModeSeen*>(user);
  const int32_t status = MFloatBufRenderProc(seen.context, out, frames);
  seen.on = renderFloatModeOn();
  ++seen.calls;
  return status;
}

TEST(RenderFloatMode, TheRenderCallbackFlushesDenormalsOnItsThread) {
  ASSERT_TRUE(renderFloatModeSupported());  // x86-64 and arm64, the two targets
  AppState app;
  app.buffer.replace(*SampleBlock::copyOf(std::vector<float>(4 * N, 0.5f)));
  BufferPlayer player;
  RenderRequestQueue requests;
  ManualOutputUnit unit;
  RenderContext context{RenderShared{app.buffer, app.value, app.totalFrames}, player, &unit,
                        requests};
  ModeSeen seen{&context};
  unit.open(std::nullopt, &renderAndReadMode, &seen);
  player.isPlaying.store(true);
  player.playState.store(kFadeIn);
  ASSERT_EQ(unit.start(), 0);

  ASSERT_FALSE(renderFloatModeOn());  // the test's thread runs in the default mode
  ASSERT_TRUE(unit.render(N));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.on);
  // The manual unit makes the call on this thread, which gets its own mode
  // back: the arithmetic of the test (and of an operation) keeps its denormals.
  EXPECT_FALSE(renderFloatModeOn());
  const float tiny = std::numeric_limits<float>::denorm_min();
  volatile float two = 2.0f;
  EXPECT_EQ(tiny * two, 2.0f * tiny);
  EXPECT_NE(tiny * two, 0.0f);

  ASSERT_TRUE(unit.render(N));  // a later call on the same thread: still on
  EXPECT_TRUE(seen.on);
}

// Moves do no arithmetic: a sound made of denormals still plays as it is,
// bit for bit, and only the fades' products are flushed.
TEST(RenderFloatMode, DenormalSamplesPlayBitForBit) {
  PlayerHarness h;
  const float tiny = std::numeric_limits<float>::denorm_min();
  std::vector<float> x(4 * N);
  for (size_t i = 0; i < x.size(); ++i) x[i] = (i % 2 == 0 ? 1.0f : -1.0f) * tiny * float(i + 1);
  h.load(x);
  h.playback->qelplay0();
  h.call(N);  // fade-in
  const std::vector<float> played = h.call(N);
  ASSERT_EQ(played.size(), N);
  for (uint32_t i = 0; i < N; ++i) {
    EXPECT_EQ(std::bit_cast<uint32_t>(played[i]), std::bit_cast<uint32_t>(x[N + i])) << i;
  }
}

// The main thread far behind: the queue fills, the render thread goes on, and
// the next drain says how many requests were lost, once.
TEST(RenderRequestsDropped, ACountOfTheLostRequestsIsLoggedWhenTheQueueIsDrained) {
  PlayerHarness h;
  constexpr int kCalls = 4096 + 5;  // one meter refresh per call while playing
  h.load(std::vector<float>(static_cast<size_t>(kCalls + 4) * N, 0.25f));
  h.playback->qelplay0();
  h.takeLog();
  for (int i = 0; i < kCalls; ++i) ASSERT_FALSE(h.call(N).empty());
  const RecordingDelegate d = h.drain();
  EXPECT_EQ(d.calls.size(), 4096u);
  EXPECT_EQ(h.takeLog(), "5 requests from the render thread were dropped\n");
  h.call(N);
  const RecordingDelegate next = h.drain();
  EXPECT_EQ(next.calls.size(), 1u);
  EXPECT_EQ(h.takeLog(), "");
}

}  // namespace
}  // namespace qelp::testing
