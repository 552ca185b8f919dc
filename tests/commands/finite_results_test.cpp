// SPDX-License-Identifier: MIT
// Entries whose result cannot be finite, and sounds too short for an
// operation: the check and the computation the window runs (and runCommand,
// which qelp-batch runs) refuse them with a reason, and the sound, the
// snapshot and the sideband history stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_check.h"
#include "commands/command_compute.h"
#include "commands/run_command.h"
#include "core/revert.h"
#include "core/sample_block.h"
#include "dsp/signals.h"
#include "reference/modulation.h"

namespace qelp {
namespace {

using testing::sameBits;

constexpr double kRate = 48000.0;

std::vector<float> scaled(std::vector<float> x, float factor) {
  for (float& v : x) v *= factor;
  return x;
}

std::vector<float> published(const AppState& app) {
  const BufferView view = app.current();
  return {view.fBuffer, view.fBuffer + view.fBuffersize};
}

HdParams loudMix() {
  HdParams p;
  p.two = true;
  p.hpfAttack = 100;
  p.hpfSlope = 0.9;
  p.mix = 3e38f;
  p.knee = 1.0f;
  p.comp = 1.0f;
  return p;
}

struct Attack {
  const char* what;
  Command command;
  std::vector<float> sound;
  std::string says;
};

std::vector<Attack> attacks() {
  const std::vector<float> tone = testing::sine(2400, 440.0, kRate, 0.9);
  const std::vector<float> longTone = testing::sine(20000, 440.0, kRate, 1.8);
  return {
      {"am index 3.4e38", AmParams{300.0f, 3.4e38f}, tone, kResultNotFinite},
      {"am index 1e10 on a loud sound", AmParams{300.0f, 1e10f}, scaled(tone, 1e30f),
       kResultNotFinite},
      // The phase step overflows the floats: every phase is NaN.
      {"pm carrier 3e38", PmParams{3e38f, 1.0f, 8.0f}, longTone, kResultNotFinite},
      // index times sample overflows: sin(inf) is NaN.
      {"pm index 3.4e38", PmParams{300.0f, 3.4e38f, 8.0f}, longTone, kResultNotFinite},
      {"hd mix 3e38", loudMix(), scaled(longTone, 1e4f), kResultNotFinite},
      // The spline overshoots the step, past the largest float.
      {"resample a step at full float",
       ResampleParams{2.0f},
       {0.0f, 0.0f, 3.2e38f, 3.2e38f, 3.2e38f, 0.0f, 0.0f, 0.0f},
       kResultNotFinite},
      // The gain's kernel says it itself, in its own words.
      {"gain 96 on a loud sound", GainParams{GainMode::gain, 96.0f}, scaled(tone, 1e35f),
       "The result would not be finite: the sound would be too loud for 32-bit floats."},
  };
}

// The window's path: the check passes (the entries are numbers in range), the
// computation refuses, and its history is the one it was given.
TEST(FiniteResults, TheComputationRefusesAResultThatIsNotFinite) {
  HilbertHistory history{};
  history[512] = 0.25;
  for (const Attack& a : attacks()) {
    const Checked checked = check(a.command, static_cast<int64_t>(a.sound.size()), kRate);
    ASSERT_TRUE(checked.runs()) << a.what << ": " << checked.reason;
    const Computed computed = compute(a.sound, kRate, checked.params, history);
    EXPECT_EQ(computed.status, ComputeStatus::refused) << a.what;
    EXPECT_EQ(computed.reason, a.says) << a.what;
    EXPECT_EQ(computed.history, history) << a.what;
  }
}

// qelp-batch's path: nothing changes, the snapshot included.
TEST(FiniteResults, RunCommandLeavesTheSoundAndTheSnapshot) {
  const std::vector<float> earlier = testing::noise(100, 7u);
  for (const Attack& a : attacks()) {
    AppState app;
    app.R = kRate;
    app.buffer.replace(*SampleBlock::copyOf(a.sound));
    undo_struct undo;
    ASSERT_TRUE(undo.make_revert(earlier.data(), static_cast<int64_t>(earlier.size())));
    const CommandReport report = runCommand(a.command, app, undo);
    EXPECT_FALSE(report.changed) << a.what;
    EXPECT_EQ(report.result.error, a.says) << a.what;
    EXPECT_EQ(app.buffer.generation(), 1u) << a.what;
    EXPECT_TRUE(sameBits(a.sound, published(app))) << a.what;
    ASSERT_EQ(undo.bufsize, static_cast<int64_t>(earlier.size())) << a.what;
    EXPECT_TRUE(sameBits(earlier, std::vector<float>(undo.buf.data(),
                                                     undo.buf.data() + undo.bufsize)))
        << a.what;
  }
}

// Five AMs at index 1e10 in a chain: each multiplies the level by about
// 2e10, so the fourth would pass the floats. It is refused, and the sound is
// the third one's, finite and bit for bit the plain transcription's.
TEST(FiniteResults, AChainStopsAtTheStepThatWouldOverflow) {
  AppState app;
  app.R = kRate;
  std::vector<float> expected = testing::sine(2400, 440.0, kRate, 0.9);
  app.buffer.replace(*SampleBlock::copyOf(expected));
  undo_struct undo;
  int done = 0;
  std::string refusal;
  for (int step = 0; step < 5 && refusal.empty(); step++) {
    const CommandReport report = runCommand(AmParams{300.0f, 1e10f}, app, undo);
    if (report.changed) {
      done++;
      reference::amBuffer(expected, kRate, 300.0f, 1e10f);
    } else {
      refusal = report.result.error;
    }
  }
  EXPECT_EQ(done, 3);
  EXPECT_EQ(refusal, kResultNotFinite);
  EXPECT_TRUE(testing::allFinite(published(app)));
  EXPECT_TRUE(sameBits(expected, published(app)));
}

// A sound no longer than one envelope segment would become silence (the
// segment that holds the last sample is silent): refused, with the length it
// needs. One sample more runs.
TEST(FiniteResults, PmNeedsMoreThanOneEnvelopeSegment) {
  struct Case {
    int64_t length;
    double R;
    float envRate;
    std::string says;  // empty: runs
  };
  for (const Case& c : {
           Case{6000, 48000.0, 8.0f,
                "The sound is too short for an envelope rate of 8 Hz: it needs more than 6000 "
                "samples."},
           Case{6001, 48000.0, 8.0f, ""},
           Case{1, 44100.0, 32.0f,
                "The sound is too short for an envelope rate of 32 Hz: it needs more than 1378 "
                "samples."},
           Case{1378, 44100.0, 32.0f,
                "The sound is too short for an envelope rate of 32 Hz: it needs more than 1378 "
                "samples."},
           Case{1379, 44100.0, 32.0f, ""},
           // Held to 4 Hz first: the length is the held rate's.
           Case{12000, 48000.0, 1.0f,
                "The sound is too short for an envelope rate of 4 Hz: it needs more than 12000 "
                "samples."},
       }) {
    const Checked checked = check(PmParams{300.0f, 1.0f, c.envRate}, c.length, c.R);
    if (c.says.empty()) {
      EXPECT_TRUE(checked.runs()) << c.length << ": " << checked.reason;
    } else {
      EXPECT_EQ(checked.verdict, Verdict::refused) << c.length;
      EXPECT_EQ(checked.reason, c.says) << c.length;
    }
  }
}

// Large entries whose result is finite still run, bit for bit as before.
TEST(FiniteResults, LargeEntriesWithAFiniteResultRun) {
  const std::vector<float> tone = testing::sine(2400, 440.0, kRate, 0.9);
  const Computed computed = compute(tone, kRate, AmParams{300.0f, 1e10f}, HilbertHistory{});
  ASSERT_TRUE(computed.done()) << computed.reason;
  std::vector<float> expected = tone;
  reference::amBuffer(expected, kRate, 300.0f, 1e10f);
  const std::span<const float> out = computed.block.samples();
  EXPECT_TRUE(sameBits(expected, std::vector<float>(out.begin(), out.end())));
}

}  // namespace
}  // namespace qelp
