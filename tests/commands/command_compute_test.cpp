// SPDX-License-Identifier: MIT
#include "commands/command_compute.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "commands/command_check.h"
#include "commands/command_label.h"
#include "core/parallel.h"
#include "dsp/sideband.h"
#include "dsp/signals.h"
#include "reference/gain.h"
#include "reference/harmonic_distortion.h"
#include "reference/modulation.h"
#include "reference/phase_modulation.h"
#include "reference/spline.h"

namespace qelp {
namespace {

using testing::sameBits;

// Checks compute on its own, without an AppState: samples, rate, command and history go in, and a
// block, a status and a history come out. The finished results are compared bit for bit with the
// reference transcriptions, which referenceOf picks by the command's type. Other tests cancel runs
// through a token set from the progress callback, follow the progress to its end, and read the
// reasons of refused runs. The list from commands() feeds the tests that cover many commands,
// while loudness and revert have tests of their own.
HdParams distortion() {
  HdParams p;
  p.two = true;
  p.four = true;
  p.hpMode = 1;
  p.scale = true;
  p.mix = 0.7f;
  return p;
}

// The plain transcription of each command, run on a copy of the signal.
std::vector<float> referenceOf(const Command& command, std::vector<float> x, double R,
                               HilbertHistory& history) {
  // The transcriptions work in place on x. Only the sideband branch touches history, so for the
  // other commands the caller's history stays as it was given.
  if (const auto* p = std::get_if<ResampleParams>(&command)) {
    EXPECT_EQ(reference::resampleBuffer(x, R, p->factor), reference::SplineStatus::ok);
  } else if (const auto* p = std::get_if<AmParams>(&command)) {
    reference::amBuffer(x, R, p->carrier, p->index);
  } else if (const auto* p = std::get_if<SidebandParams>(&command)) {
    reference::ssbmBuffer(x, R, history, p->upper, p->carrier, p->index);
  } else if (const auto* p = std::get_if<PmParams>(&command)) {
    reference::pmBuffer(x, R, p->carrier, p->index, p->envRate);
  } else if (const auto* p = std::get_if<HdParams>(&command)) {
    reference::hd(x, p->two, p->four, p->hpfAttack, p->hpfSlope, p->mix, p->scale, p->hpMode,
                  p->knee, p->comp);
  } else if (const auto* p = std::get_if<GainParams>(&command)) {
    // Fails the test if a loudness command is ever added to the list; otherwise x would come back
    // unscaled and pass for a reference.
    EXPECT_NE(p->mode, GainMode::loudness) << "no plain transcription of the measurement";
    if (p->mode == GainMode::gain) reference::gainBuffer(x, static_cast<double>(p->value));
    if (p->mode == GainMode::peak) reference::normalizeBuffer(x, static_cast<double>(p->value));
  }
  return x;
}

// Each command here needs a branch in referenceOf, because a type without one would be compared
// with the unchanged input.
const std::vector<Command>& commands() {
  static const std::vector<Command> all = {
      ResampleParams{1.5f},
      ResampleParams{0.5f},
      AmParams{500.0f, 0.5f},
      SidebandParams{false, 300.0f, 1.0f},
      SidebandParams{true, 300.0f, 0.5f},
      PmParams{440.0f, 2.0f, 16.0f},
      distortion(),
      GainParams{GainMode::gain, -4.5f},
      GainParams{GainMode::peak, -0.1f},
  };
  return all;
}

std::vector<float> samplesOf(const SampleBlock& block) {
  return {block.data(), block.data() + block.size()};
}

// Not cancelled, compute gives the plain transcription's bits, on one thread
// and on several, and the sideband history continues as the reference's does.
TEST(CommandCompute, EqualsTheReferenceBitForBit) {
  const std::vector<std::vector<float>> signals = {testing::music(70000, 44100.0, 3u),
                                                   testing::noise(5000, 9u),
                                                   testing::sine(100000, 440.0, 48000.0)};
  // The thread count holds for every later compute call, so one setting serves the whole inner
  // loop.
  for (unsigned threads : {1u, 4u}) {
    setDspThreads(threads);
    for (const std::vector<float>& x : signals) {
      for (const double R : {44100.0, 48000.0}) {
        for (const Command& command : commands()) {
          HilbertHistory history{};
          history[512] = 0.25;  // a history from an earlier run
          // Copied before the reference runs, as referenceOf advances its history in place while
          // compute must start from the same earlier one.
          HilbertHistory expectedHistory = history;
          const std::vector<float> expected = referenceOf(command, x, R, expectedHistory);
          const Computed computed = compute(x, R, command, history);
          ASSERT_TRUE(computed.done()) << commandLabel(command);
          EXPECT_TRUE(sameBits(expected, samplesOf(computed.block)))
              << commandLabel(command) << " at " << R << " Hz, " << threads << " threads";
          // For commands other than the sidebands this shows that compute hands the given history
          // through unchanged.
          EXPECT_EQ(computed.history, expectedHistory) << commandLabel(command);
        }
      }
    }
  }
  // The setting outlives the test, so it is not left at 4 for the tests that follow.
  setDspThreads(0);
}

// Cancelled before the run, or when the progress reaches a tenth, nearly a
// third, nearly a half (the sidebands' second pass may not run): no output, and the history given
// comes back unchanged (the kernel's own history too).
TEST(CommandCompute, ACancelledRunLeavesNoOutputAndTheHistoryUnchanged) {
  // Setting the token stops nothing by itself; the run has to look at it again. A long sound
  // leaves work to do after the last cancel point, 0.45 of the total.
  const std::vector<float> x = testing::music(600000, 48000.0, 5u);
  for (unsigned threads : {1u, 3u}) {
    setDspThreads(threads);
    for (const Command& command : commands()) {
      for (const double at : {0.0, 0.1, 0.3, 0.45}) {
        CancelToken token;
        Progress progress;
        // Cancels from inside the run: with a total of 1000 and at = 0.3, the first call with done
        // at 300 or more sets the token. Further calls set it again, which changes nothing.
        progress.onAdvance([&](int64_t done) {
          if (static_cast<double>(done) >= at * static_cast<double>(progress.total())) {
            token.cancel();
          }
        });
        // For 0.0 the token is set before compute starts, so the run is cancelled even if no
        // progress is ever reported.
        if (at == 0.0) token.cancel();
        HilbertHistory history{};
        history[100] = 0.5;
        const HilbertHistory before = history;
        const Computed computed = compute(x, 48000.0, command, history, {&token, &progress});
        EXPECT_EQ(computed.status, ComputeStatus::cancelled) << commandLabel(command) << " " << at;
        EXPECT_TRUE(computed.block.empty()) << commandLabel(command);
        EXPECT_EQ(computed.history, before) << commandLabel(command);
        // The caller's own array is checked as well as the one in the result.
        EXPECT_EQ(history, before);
      }
    }
  }
  setDspThreads(0);
}

// Calls the kernel directly, so no copy made by compute can hide a change: the kernel itself must
// leave the caller's history alone.
TEST(CommandCompute, ASidebandKernelCancelledKeepsItsHistory) {
  const std::vector<float> x = testing::music(200000, 48000.0, 6u);
  std::vector<float> out(x.size());
  HilbertHistory history{};
  history[7] = 1.5;
  const HilbertHistory before = history;
  CancelToken token;
  token.cancel();
  EXPECT_EQ(ssbmKernel(x, out, 48000.0, history, true, 300.0f, 1.0f, 0, {&token, nullptr}),
            DspStatus::cancelled);
  EXPECT_EQ(history, before);
}

// A finished run takes the progress to its end, never past it, and a run
// that is not cancelled is not spoiled by a token nobody sets.
TEST(CommandCompute, ProgressReachesTheEnd) {
  const std::vector<float> x = testing::music(400000, 44100.0, 8u);
  for (const Command& command : commands()) {
    CancelToken token;
    Progress progress;
    std::atomic<int64_t> highest{0};
    progress.onAdvance([&](int64_t done) {
      int64_t seen = highest.load();
      // Keeps the maximum even if calls overlap or arrive out of order. With 100 stored, a call
      // with 300 stores 300, and a late call with 200 ends the loop without storing. A failed
      // exchange reloads seen, so the comparison is made again with the current value.
      while (done > seen && !highest.compare_exchange_weak(seen, done)) {
      }
    });
    HilbertHistory history{};
    const Computed computed = compute(x, 44100.0, command, history, {&token, &progress});
    ASSERT_TRUE(computed.done()) << commandLabel(command);
    EXPECT_EQ(progress.done(), progress.total()) << commandLabel(command);
    EXPECT_EQ(progress.fraction(), 1.0) << commandLabel(command);
    EXPECT_GT(highest.load(), 0) << commandLabel(command) << ": no progress on the way";
    EXPECT_LE(highest.load(), progress.total()) << commandLabel(command);
    // The same run without token or progress, again from a zero history; following a run must not
    // change its samples.
    HilbertHistory plainHistory{};
    EXPECT_TRUE(sameBits(samplesOf(compute(x, 44100.0, command, plainHistory).block),
                         samplesOf(computed.block)))
        << commandLabel(command);
  }
}

// The refusals that need the samples come from the computation, with the
// text the user reads.
TEST(CommandCompute, GainRefusalsSayWhy) {
  // One second at 48000 Hz, longer than the 0.4 s the loudness needs, so the refusal is for
  // silence and not for length.
  const std::vector<float> silence(48000, 0.0f);
  // 9600 samples at 48000 Hz are 0.2 s, half of what the measurement needs.
  const std::vector<float> brief = testing::sine(9600, 440.0, 48000.0, 0.5);
  // A gain of 6 dB is a factor of about 2, which takes 3e38 to about 6e38, past the largest float
  // of about 3.4e38.
  const std::vector<float> loud(100, 3e38f);
  struct Case {
    // Points to one of the vectors above, which outlive the table.
    const std::vector<float>* x;
    GainParams params;
    const char* says;
  };
  for (const Case& c : {
           Case{&silence, {GainMode::peak, -0.1f}, "The sound is silent: it has no level to scale to."},
           Case{&silence, {GainMode::loudness, -23.0f},
                "The sound is silent: it has no level to scale to."},
           Case{&brief, {GainMode::loudness, -23.0f},
                "The sound is too short or too quiet to measure its loudness: it needs at least "
                "0.4 s above -70 LUFS."},
           Case{&loud, {GainMode::gain, 6.0f},
                "The result would not be finite: the sound would be too loud for 32-bit floats."},
       }) {
    const Computed computed = compute(*c.x, 48000.0, c.params, HilbertHistory{});
    EXPECT_EQ(computed.status, ComputeStatus::refused) << commandLabel(c.params);
    EXPECT_EQ(computed.reason, c.says) << commandLabel(c.params);
    EXPECT_TRUE(computed.block.empty());
  }
}

// A loudness run is cancelled in its measurement too, and reaches the end of
// its progress when it finishes.
TEST(CommandCompute, ALoudnessRunIsCancelledAndFollowed) {
  const std::vector<float> x = testing::music(400000, 48000.0, 7u);
  const GainParams loudness{GainMode::loudness, -23.0f};
  CancelToken token;
  Progress progress;
  // The total counts every sample twice, here 800000, so a quarter is 200000 and falls in the
  // first half, where the level is still being measured.
  progress.onAdvance([&](int64_t done) {
    if (done >= progress.total() / 4) token.cancel();
  });
  EXPECT_EQ(compute(x, 48000.0, loudness, HilbertHistory{}, {&token, &progress}).status,
            ComputeStatus::cancelled);
  Progress followed;
  const Computed done = compute(x, 48000.0, loudness, HilbertHistory{}, {nullptr, &followed});
  ASSERT_TRUE(done.done());
  EXPECT_EQ(followed.done(), followed.total());
  // One pass measures and one scales, and each counts all the samples.
  EXPECT_EQ(followed.total(), 2 * static_cast<int64_t>(x.size()));
}

// A revert needs the snapshot, which compute is not given; the exchange is made by runCommand, so
// compute refuses the command.
TEST(CommandCompute, ARevertComputesNothing) {
  const std::vector<float> x(100, 0.5f);
  EXPECT_EQ(compute(x, 44100.0, RevertParams{}, HilbertHistory{}).status, ComputeStatus::refused);
}

}  // namespace
}  // namespace qelp
