// SPDX-License-Identifier: MIT
#include "dsp/phase_modulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/simd_targets.h"
#include "reference/phase_modulation.h"
#include "signals.h"

namespace qelp {
namespace {

using testing::sameBits;

// No history is passed, so each call stands alone and calls may come in any order. A bad status is
// recorded as a failure, but the buffer is still returned.
std::vector<float> pm(const std::vector<float>& in, double R, float carrier, float index,
                      float rate, unsigned threads = 0) {
  std::vector<float> out(in.size());
  EXPECT_EQ(pmKernel(in, out, R, carrier, index, rate, threads), DspStatus::ok);
  return out;
}

// The length is the sample rate over the envelope rate, cut to a whole number: 44100 / 32 =
// 1378.125 gives 1378. A result of 0 means no usable segment, as for a NaN rate or for 10 / 32 =
// 0.3125.
TEST(PhaseModulation, SegmentLengths) {
  EXPECT_EQ(envelopeSegmentLength(44100.0, 4.0f), 11025);
  EXPECT_EQ(envelopeSegmentLength(44100.0, 32.0f), 1378);
  EXPECT_EQ(envelopeSegmentLength(48000.0, 4.0f), 12000);
  EXPECT_EQ(envelopeSegmentLength(48000.0, 32.0f), 1500);
  EXPECT_EQ(envelopeSegmentLength(48000.0, std::nanf("")), 0);
  EXPECT_EQ(envelopeSegmentLength(10.0, 32.0f), 0);
}

TEST(PhaseModulation, MatchesTheReferenceBitForBitOnEveryTarget) {
  struct Case {
    double R;
    float rate;
  };
  for (const Case c : {Case{44100.0, 32.0f}, Case{48000.0, 4.0f}, Case{22050.0, 13.0f}}) {
    const int64_t S = envelopeSegmentLength(c.R, c.rate);
    // The lengths step across segment ends, where a new envelope point comes in. For S = 1378 they
    // include 1377, 1378, 1379, 2756, 2757 and 9649.
    for (int64_t n : {int64_t{1}, int64_t{2}, int64_t{4}, int64_t{256}, int64_t{513}, S - 1, S,
                      S + 1, 2 * S, 2 * S + 1, 7 * S + 3, int64_t{300001}}) {
      const std::vector<float> in = testing::music(n, c.R, static_cast<uint32_t>(n));
      std::vector<float> expected = in;
      reference::pmBuffer(expected, c.R, 523.0f, 2.5f, c.rate);
      for (const int64_t target : simd::runnableTargets()) {
        const simd::ScopedTarget only(target);
        SCOPED_TRACE(simd::targetName(target));
        EXPECT_TRUE(sameBits(expected, pm(in, c.R, 523.0f, 2.5f, c.rate, 1))) << c.R << " " << n;
        EXPECT_TRUE(sameBits(expected, pm(in, c.R, 523.0f, 2.5f, c.rate, 4))) << c.R << " " << n;
      }
    }
  }
}

// N = S + 1 at L = 4, 44100 Hz: one full segment, then the last sample's.
TEST(PhaseModulation, EnvelopeFallsToZeroAtTheLastSegment) {
  const double R = 44100.0;
  const int64_t S = 11025;
  const std::vector<float> in = testing::noise(S + 1, 6u, 0.7f);
  // Index 0: a plain sine at the carrier under the envelope.
  const std::vector<float> out = pm(in, R, 1000.0f, 0.0f, 4.0f);
  for (int64_t n = 1; n < S; n += 101) {
    // The last point is 0, so the first is the loudest and is scaled to 0.5 whatever the noise
    // level of 0.7. From there the envelope falls in a straight line, to about 0.25 at n = 5512.
    const double envelope = 0.5 * (1.0 - static_cast<double>(n) / static_cast<double>(S));
    const double carrier = std::sin(6.283185307179586 * 1000.0 * static_cast<double>(n) / R);
    EXPECT_NEAR(out[static_cast<size_t>(n)], envelope * carrier, 2e-3) << n;
  }
  EXPECT_EQ(out[static_cast<size_t>(S)], 0.0f);
  for (float v : out) EXPECT_LE(std::fabs(v), 0.5f);
}

TEST(PhaseModulation, ShortOrSilentBuffersBecomeSilence) {
  const double R = 48000.0;
  const int64_t S = envelopeSegmentLength(R, 8.0f);
  // No longer than one segment: the one point is the last, and 0.
  for (float v : pm(testing::noise(S, 1u), R, 440.0f, 1.0f, 8.0f)) EXPECT_EQ(v, 0.0f);
  // Every point 0 (all-zero samples over many segments): silence, no NaN.
  const std::vector<float> silent(static_cast<size_t>(5 * S + 7), 0.0f);
  // With no loudest point to scale by, a plain division would be 0 / 0. NaN equals nothing, so
  // this comparison would catch it.
  for (float v : pm(silent, R, 440.0f, 1.0f, 8.0f)) EXPECT_EQ(v, 0.0f);
}

TEST(PhaseModulation, LoudestSegmentCarriesHalfScale) {
  const double R = 48000.0;
  const int64_t S = envelopeSegmentLength(R, 32.0f);
  std::vector<float> in = testing::noise(10 * S, 2u, 0.1f);
  // S is 1500, so samples 4500 to 5999 reach up to 0.5 while the rest stay within 0.1.
  for (int64_t i = 3 * S; i < 4 * S; i++) in[static_cast<size_t>(i)] *= 5.0f;  // segment 3
  const std::vector<float> out = pm(in, R, 1000.0f, 0.0f, 32.0f);
  // At sample 4500 the carrier has made 1000 * 4500 / 48000 = 93.75 cycles, so the sine is −1 and
  // the expected output is −0.5. On a carrier peak an error in the envelope shows in full.
  const double carrier = std::sin(6.283185307179586 * 1000.0 * static_cast<double>(3 * S) / R);
  EXPECT_NEAR(out[static_cast<size_t>(3 * S)], 0.5 * carrier, 1e-3);
}

}  // namespace
}  // namespace qelp
