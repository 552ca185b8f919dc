// SPDX-License-Identifier: MIT
// The render thread plays while the main thread keeps replacing the buffer
// (loads and reverts) and starting and stopping playback. Every buffer holds
// one value that names it, so each rendered frame shows where it came from: a
// frame from released storage, from past the end of a buffer, or from two
// buffers in one call shows up as a value no live buffer explains.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "core/revert.h"
#include "playback/output_unit.h"
#include "playback/playback.h"

namespace qelp {
namespace {

constexpr uint32_t kFrames = 32;
constexpr int kBufferKinds = 20;

// Buffer kind k (1 .. 20) is 40 + 37k frames long and holds 2^-k everywhere:
// with N a power of two every fade gain applied to it is exact.
int64_t lengthOf(int kind) {
  return 40 + 37 * kind;
}
float valueOf(int kind) {
  return std::ldexp(1.0f, -kind);
}

struct Ignore final : PlayerDelegate {
  void updateValue(float) override {}
  void resetMeter() override {}
  void resetPlayTitle() override {}
  void midiNoteOn() override {}
};

// Whether one call's output is one live buffer under one of the gains.
bool explainedByOneBuffer(std::span<const float> out) {
  const float n = static_cast<float>(out.size());
  for (int kind = 1; kind <= kBufferKinds; ++kind) {
    const float v = valueOf(kind);
    for (int gain = 0; gain < 3; ++gain) {
      bool all = true;
      for (size_t i = 0; i < out.size() && all; ++i) {
        const auto fi = static_cast<float>(i);
        const float expected = gain == 0 ? v : gain == 1 ? (v * fi) / n : (v * (n - fi)) / n;
        all = out[i] == 0.0f || out[i] == expected;
      }
      if (all) return true;
    }
  }
  return false;
}

TEST(PlayerStress, RenderedFramesComeFromOneLiveBufferWhileBuffersAreReplaced) {
  AppState app;
  auto owned = std::make_unique<ManualOutputUnit>(48000.0, kFrames);
  ManualOutputUnit* unit = owned.get();
  Playback playback(app, std::move(owned));
  playback.CreateAndConnectFpOutputUnit();
  undo_struct ustruct;
  Ignore ignore;

  std::atomic<bool> done{false};
  std::atomic<int64_t> calls{0};
  std::atomic<int64_t> soundCalls{0};
  std::atomic<int64_t> unexplained{0};
  std::thread render([&] {
    while (!done.load(std::memory_order_relaxed)) {
      if (!unit->render(kFrames)) {
        std::this_thread::yield();
        continue;
      }
      calls.fetch_add(1, std::memory_order_relaxed);
      const auto out = unit->output();
      bool sound = false;
      for (float y : out) sound = sound || y != 0.0f;
      if (sound) soundCalls.fetch_add(1, std::memory_order_relaxed);
      if (!explainedByOneBuffer(out)) unexplained.fetch_add(1, std::memory_order_relaxed);
    }
  });

  constexpr int kRounds = 6000;
  for (int round = 0; round < kRounds; ++round) {
    const int kind = 1 + (round * 7) % kBufferKinds;
    if (round % 4 == 3) {
      ustruct.revertAction(app.buffer);
    } else {
      auto block = *SampleBlock::allocate(lengthOf(kind));
      for (float& s : block.samples()) s = valueOf(kind);
      const BufferView current = app.current();
      if (current.fBuffer != nullptr) ustruct.make_revert(current.fBuffer, current.fBuffersize);
      SampleBlock old = app.buffer.replace(std::move(block));
      // A render call still reading the old block would see this.
      for (float& s : old.samples()) s = -1.0f;
    }
    if (!playback.mfplayer().isPlaying.load()) {
      playback.qelplay0();
    } else if (round % 13 == 0) {
      playback.fbstop0();
    }
    playback.drainRequests(ignore);
    if (round % 64 == 0) std::this_thread::yield();
  }
  done = true;
  render.join();
  playback.drainRequests(ignore);

  RecordProperty("renderCalls", static_cast<int>(calls.load()));
  RecordProperty("callsWithSound", static_cast<int>(soundCalls.load()));
  EXPECT_EQ(unexplained.load(), 0);
  EXPECT_GT(calls.load(), 0);
  EXPECT_GT(soundCalls.load(), 0);
}

}  // namespace
}  // namespace qelp
