// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/simd_targets.h"
#include "dsp/amplitude.h"
#include "dsp/hilbert.h"
#include "dsp/sideband.h"
#include "reference/modulation.h"
#include "signals.h"

namespace qelp {
namespace {

using testing::sameBits;

// Lengths sit one below, at and one above 256, 512 and 1378, so an off-by-one at those sizes
// shows. 0 covers the empty buffer, and the odd 300001 leaves a remainder after any split into
// even-sized blocks.
constexpr int64_t kLengths[] = {0,   1,   2,   3,    4,    255,  256,   257,
                                511, 512, 513, 1377, 1378, 1379, 300001};
constexpr double kRates[] = {44100.0, 48000.0, 22050.0};

// The kernel writes to a separate buffer of the input's length, so one input can serve several
// runs and still be compared with the result. The reference works in place instead, which is why
// each test hands it a copy.
std::vector<float> am(const std::vector<float>& in, double R, float carrier, float index,
                      unsigned threads = 0) {
  std::vector<float> out(in.size());
  amKernel(in, out, R, carrier, index, threads);
  return out;
}

// The history comes in by reference and the run moves it on, so two calls with the same history
// act as one signal cut in two. A caller that wants independent runs needs a fresh history for
// each. A bad status is recorded without stopping, and the buffer is still returned.
std::vector<float> ssb(const std::vector<float>& in, double R, HilbertHistory& history, bool upper,
                       float carrier, float index, unsigned threads = 0) {
  std::vector<float> out(in.size());
  EXPECT_EQ(ssbmKernel(in, out, R, history, upper, carrier, index, threads), DspStatus::ok);
  return out;
}

TEST(AmplitudeModulation, MatchesTheReferenceBitForBitOnEveryTarget) {
  for (double R : kRates) {
    for (int64_t n : kLengths) {
      for (float index : {0.0f, 0.5f, 1.0f, 2.0f}) {
        const std::vector<float> in = testing::music(n, R, 3u);
        std::vector<float> expected = in;
        // Computed once per input, outside the target loop: every instruction set and thread count
        // has to reproduce this one result.
        reference::amBuffer(expected, R, 1234.5f, index);
        for (const int64_t target : simd::runnableTargets()) {
          // Has to be a named object: a temporary would be destroyed at the end of this statement,
          // before the kernels run.
          const simd::ScopedTarget only(target);
          SCOPED_TRACE(simd::targetName(target));
          EXPECT_TRUE(sameBits(expected, am(in, R, 1234.5f, index, 1))) << R << " " << n;
          EXPECT_TRUE(sameBits(expected, am(in, R, 1234.5f, index, 5))) << R << " " << n;
        }
      }
    }
  }
}

TEST(AmplitudeModulation, IndexZeroKeepsTheSoundAndOneRingModulates) {
  const double R = 44100.0;
  const std::vector<float> in = testing::noise(5000, 8u);
  // All three indices here fit out = in * (1 - index + index * sin). Index 0 makes the factor
  // exactly 1, so even the bits survive.
  EXPECT_TRUE(sameBits(in, am(in, R, 440.0f, 0.0f)));
  const std::vector<float> ring = am(in, R, 440.0f, 1.0f);
  // The carrier starts at sin(0) = 0. A negative first sample may give −0, which EXPECT_EQ accepts
  // as equal to 0 and a bit comparison would not.
  EXPECT_EQ(ring[0], 0.0f);
  // The carrier's period is about 100.2 samples, so steps of 97 slip back by about 0.03 of a cycle
  // each time. The 52 checks therefore pass through every part of the wave instead of hitting one
  // phase again and again.
  for (size_t n = 1; n < ring.size(); n += 97) {
    EXPECT_NEAR(ring[n], in[n] * std::sin(6.283185307179586 * 440.0 * n / R), 2e-4) << n;
  }
  // At index 2 the factor is 2 sin − 1, which runs from −3 to 1. An index above 1 is thus used as
  // given here, unlike in the sideband kernel, and the wider tolerance goes with the larger
  // factor.
  const std::vector<float> over = am(in, R, 440.0f, 2.0f);
  for (size_t n = 1; n < over.size(); n += 97) {
    EXPECT_NEAR(over[n], in[n] * (2.0 * std::sin(6.283185307179586 * 440.0 * n / R) - 1.0), 5e-4)
        << n;
  }
}

// Each run continues the history the run before left, as the one-sample
// transformer does; the history left at the end is the same too.
TEST(SidebandModulation, MatchesTheReferenceBitForBitAcrossRuns) {
  for (double R : kRates) {
    // Declared outside the length loop so that state carries over from run to run; each rate
    // starts again from zero.
    reference::HilbertHistory refHistory{};
    // One history for each thread count: a shared one would move on twice for every single run of
    // the reference.
    HilbertHistory single{}, threaded{};
    for (int64_t n : kLengths) {
      for (bool upper : {true, false}) {
        const std::vector<float> in = testing::music(n, R, static_cast<uint32_t>(n));
        std::vector<float> expected = in;
        // 22050 Hz has no table of its own. The kernel falls back to the double table there, so
        // the reference must be told to do the same or that rate could not match.
        reference::ssbmBuffer(expected, R, refHistory, upper, 700.0f, 0.8f,
                              reference::OtherRates::doubleTable);
        EXPECT_TRUE(sameBits(expected, ssb(in, R, single, upper, 700.0f, 0.8f, 1)))
            << R << " " << n;
        EXPECT_TRUE(sameBits(expected, ssb(in, R, threaded, upper, 700.0f, 0.8f, 6)))
            << R << " " << n;
        // Checked after every run, so a wrong history is caught where it arises and not only
        // through the samples of a later run. The element type is spelled out because it cannot be
        // deduced through a conversion to span.
        EXPECT_TRUE(sameBits<double>(refHistory, single)) << R << " " << n;
        EXPECT_TRUE(sameBits<double>(refHistory, threaded)) << R << " " << n;
      }
    }
  }
}

TEST(SidebandModulation, NonFiniteInputsTakeEveryTap) {
  std::vector<float> in = testing::noise(3000, 4u);
  // Infinity times a zero tap is NaN, so a kernel that left out zero taps would differ from one
  // that sums them all. The comparison is by bytes, so NaN results can match, which == would never
  // allow.
  in[1000] = INFINITY;
  reference::HilbertHistory refHistory{};
  std::vector<float> expected = in;
  reference::ssbmBuffer(expected, 44100.0, refHistory, true, 500.0f, 1.0f);
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    // Zeroed for each target, because the one reference run also began with an empty history.
    HilbertHistory history{};
    EXPECT_TRUE(sameBits(expected, ssb(in, 44100.0, history, true, 500.0f, 1.0f)))
        << simd::targetName(target);
  }
}

// Short runs on every instruction set: the 256 samples without a direct
// path, blocks and vectors cut anywhere, each run continuing the history.
TEST(SidebandModulation, ShortRunsMatchTheReferenceOnEveryTarget) {
  // Runs of up to 256 samples end before the direct path begins, and 257 has just one sample with
  // it. The other lengths leave remainders of 1, 2, 3 or 5 past round sizes.
  const int64_t lengths[] = {1, 2, 3, 5, 255, 256, 257, 259, 1023, 1025, 1029, 2051};
  const double R = 44100.0;
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    reference::HilbertHistory refHistory{};
    HilbertHistory history{};
    for (const int64_t n : lengths) {
      for (bool upper : {true, false}) {
        const std::vector<float> in = testing::music(n, R, static_cast<uint32_t>(n + 40));
        std::vector<float> expected = in;
        reference::ssbmBuffer(expected, R, refHistory, upper, 2500.0f, 0.6f);
        EXPECT_TRUE(sameBits(expected, ssb(in, R, history, upper, 2500.0f, 0.6f, 1)))
            << simd::targetName(target) << " " << n << " " << upper;
        EXPECT_TRUE(sameBits<double>(refHistory, history)) << simd::targetName(target) << " " << n;
      }
    }
  }
}

// Where the first |d| above 1 falls decides which chunk keeps its samples
// from where, and which blocks are made twice; none of it may show in the
// result, at any thread count, on any instruction set.
TEST(SidebandModulation, PeakLimitingAnywhereInTheRunMatchesTheReference) {
  struct Case {
    const char* name;
    bool upper;
    int64_t loudFrom;  // samples from here on are full-scale noise
    int64_t loudTo;
    int64_t nonFiniteAt;  // -1: none
    float nonFinite;
  };
  const int64_t n = 3 * 32768 + 77;  // three chunks of the smallest size, and a bit
  // Equal loudFrom and loudTo mean no loud stretch. With n = 98381, "loud at the end" begins at
  // 98081 and the NaN sits at 97381, so in both cases nearly the whole run has gone by before the
  // limit can matter.
  const Case cases[] = {
      {"quiet", true, 0, 0, -1, 0.0f},
      {"loud throughout", false, 0, n, -1, 0.0f},
      {"loud at the end", true, n - 300, n, -1, 0.0f},
      {"loud in the middle", false, n / 2, n / 2 + 5000, -1, 0.0f},
      {"infinity in the middle", true, 0, 0, n / 2 + 17, INFINITY},
      {"NaN late", false, 0, 0, n - 1000, NAN},
  };
  const double R = 48000.0;
  for (const Case& c : cases) {
    std::vector<float> in = testing::music(n, R, 9u);
    // The music stays within 0.9 * 0.9 + 0.02 = 0.83, so halving holds it below 0.42. That keeps
    // it well apart from the full-scale noise of the loud stretch.
    for (float& v : in) v *= 0.5f;
    const std::vector<float> loud = testing::noise(n, 10u);
    for (int64_t i = c.loudFrom; i < c.loudTo; i++) in[static_cast<size_t>(i)] = loud[i];
    // Placed last, so that neither the halving nor the loud stretch can overwrite it.
    if (c.nonFiniteAt >= 0) in[static_cast<size_t>(c.nonFiniteAt)] = c.nonFinite;
    reference::HilbertHistory refHistory{};
    std::vector<float> expected = in;
    reference::ssbmBuffer(expected, R, refHistory, c.upper, 1100.0f, 0.7f);
    // The chunking does not depend on the target: every thread count on the
    // best one, three chunks on every other.
    for (const int64_t target : simd::runnableTargets()) {
      const simd::ScopedTarget only(target);
      const bool best = target == simd::runnableTargets().front();
      for (unsigned threads : {1u, 2u, 3u}) {
        if (!best && threads != 3u) continue;
        HilbertHistory history{};
        EXPECT_TRUE(sameBits(expected, ssb(in, R, history, c.upper, 1100.0f, 0.7f, threads)))
            << c.name << " " << threads << " " << simd::targetName(target);
        EXPECT_TRUE(sameBits<double>(refHistory, history)) << c.name;
      }
    }
  }
}

// A 1 kHz tone with a 3 kHz carrier at 44100 Hz: 4 kHz above, 2 kHz below.
TEST(SidebandModulation, ShiftsAToneUpOrDown) {
  const double R = 44100.0;
  const std::vector<float> tone = testing::sine(44100, 1000.0, R);
  for (bool upper : {true, false}) {
    HilbertHistory history{};
    const std::vector<float> out = ssb(tone, R, history, upper, 3000.0f, 1.0f);
    const double expected = upper ? 4000.0 : 2000.0;
    // Measuring from sample 1024 on leaves out the start, where the transformer is still filling
    // and the direct path is absent.
    EXPECT_NEAR(testing::crossingFrequency(out, 1024, 44100, R), expected, 1.0);
    EXPECT_GT(testing::toneAmplitude(out, 1024, 44100, expected, R), 0.8);
    // The mirror sideband has to cancel, and at index 1 nothing of the 1 kHz input may remain
    // either.
    EXPECT_LT(testing::toneAmplitude(out, 1024, 44100, upper ? 2000.0 : 4000.0, R), 0.01);
    EXPECT_LT(testing::toneAmplitude(out, 1024, 44100, 1000.0, R), 0.01);
    // The start-up overshoots, so the whole signal was scaled below 1.
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.8f);
  }
}

TEST(SidebandModulation, IndexAtMostOneAndZeroKeepsTheSound) {
  const double R = 48000.0;
  const std::vector<float> in = testing::music(4000, R, 2u);
  // Three histories, since the last two runs can only be equal if both start from the same state.
  // Their equality shows that an index of 2 is held to 1.
  HilbertHistory a{}, b{}, c{};
  EXPECT_TRUE(sameBits(in, ssb(in, R, a, true, 900.0f, 0.0f)));
  EXPECT_TRUE(sameBits(ssb(in, R, b, false, 900.0f, 1.0f), ssb(in, R, c, false, 900.0f, 2.0f)));
}

TEST(SidebandModulation, FirstSamplesHoldOnlyTheTransformerTerm) {
  const double R = 44100.0;
  // Half amplitude leaves headroom: if any |d| in the run passed 1, the whole run would be scaled
  // and the exact comparison below would fail.
  const std::vector<float> in = testing::sine(2000, 500.0, R, 0.5);
  HilbertHistory history{}, stepHistory{};
  const std::vector<float> out = ssb(in, R, history, true, 1000.0f, 1.0f);
  double theta = 0.0;
  for (int n = 0; n < 256; n++) {
    // The phase is a running sum, moved on before it is used, so sample 0 already has one step.
    // Computing (n + 1) * step would round differently and could break the exact match.
    theta += (6.283185307179586 * 1000.0) / R;
    const double h = hilbertTransform(in[static_cast<size_t>(n)], stepHistory, R);
    EXPECT_EQ(out[static_cast<size_t>(n)], static_cast<float>(-h * std::sin(theta))) << n;
  }
}

// At a rate with no table of its own the double table applies: the sideband
// is still a single sideband (without it, a double-sideband product).
TEST(SidebandModulation, RatesWithoutATableUseTheDoubleTable) {
  const double R = 22050.0;
  const std::vector<float> tone = testing::sine(22050, 1000.0, R);
  HilbertHistory history{};
  const std::vector<float> out = ssb(tone, R, history, true, 2000.0f, 1.0f);
  EXPECT_NEAR(testing::crossingFrequency(out, 1024, 22050, R), 3000.0, 1.0);
  // The lower sideband lies at 2000 − 1000 = 1000 Hz, the same place as the input tone, so this
  // one check covers both.
  EXPECT_LT(testing::toneAmplitude(out, 1024, 22050, 1000.0, R), 0.01);

  reference::HilbertHistory noTableHistory{};
  std::vector<float> withoutTable = tone;
  // Without the last argument the reference uses no table at this rate. The large 1000 Hz part it
  // leaves proves that the check above can fail.
  reference::ssbmBuffer(withoutTable, R, noTableHistory, true, 2000.0f, 1.0f);
  EXPECT_GT(testing::toneAmplitude(withoutTable, 1024, 22050, 1000.0, R), 0.3);
}

}  // namespace
}  // namespace qelp
