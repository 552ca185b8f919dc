// SPDX-License-Identifier: MIT
#include "dsp/harmonic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/simd_targets.h"
#include "reference/harmonic_distortion.h"
#include "signals.h"

namespace qelp {
namespace {

using testing::sameBits;

std::vector<float> distort(const std::vector<float>& in, const HdParams& p, unsigned threads = 0) {
  std::vector<float> out(in.size());
  EXPECT_EQ(hdKernel(in, out, p, threads), DspStatus::ok);
  return out;
}

std::vector<float> referenceDistort(std::vector<float> x, const HdParams& p) {
  reference::hd(x, p.two, p.four, p.hpfAttack, p.hpfSlope, p.mix, p.scale, p.hpMode, p.knee,
                p.comp);
  return x;
}

HdParams params(bool two, bool four, int32_t hpMode, bool scale, float knee, float comp,
                float mix = 0.7f, int32_t attack = 300, double slope = 0.99) {
  HdParams p;
  p.two = two;
  p.four = four;
  p.hpMode = hpMode;
  p.scale = scale;
  p.knee = knee;
  p.comp = comp;
  p.mix = mix;
  p.hpfAttack = attack;
  p.hpfSlope = slope;
  return p;
}

TEST(HarmonicDistortion, MatchesTheReferenceBitForBit) {
  const HdParams settings[] = {
      params(true, false, 0, false, 1.0f, 1.0f),
      params(false, true, 1, true, 0.3f, 0.5f),
      params(true, true, 2, true, 0.5f, 0.2f),
      params(true, true, 0, false, 0.0f, 0.7f),
      params(false, false, 1, false, 0.8f, 1.0f),
      params(true, true, 1, true, 0.2f, 1.0f, 1.0f, 100, 0.6),
      // The longest fade-in, nearly one block, and one over several blocks.
      params(true, true, 2, false, 0.5f, 0.5f, 0.5f, 1000, 0.998),
      params(true, false, 1, true, 0.5f, 0.5f, 0.5f, 2500, 0.998),
      params(false, true, 1, true, 0.5f, 0.5f, 0.5f, 2500, 0.998),
  };
  for (int64_t n : {1, 2, 3, 4, 99, 100, 101, 1023, 1024, 1025, 300001}) {
    const std::vector<float> in = testing::music(n, 44100.0, static_cast<uint32_t>(n));
    for (const HdParams& p : settings) {
      const std::vector<float> expected = referenceDistort(in, p);
      // The kernel is compiled for each vector target; every one this
      // processor runs gives the reference's bits.
      for (const int64_t target : simd::runnableTargets()) {
        const simd::ScopedTarget only(target);
        EXPECT_TRUE(sameBits(expected, distort(in, p, 1))) << n << " " << simd::targetName(target);
        EXPECT_TRUE(sameBits(expected, distort(in, p, 3))) << n << " " << simd::targetName(target);
      }
    }
  }
}

TEST(HarmonicDistortion, PreFilterMatchesTheReference) {
  const std::vector<float> in = testing::noise(5000, 12u);
  for (uint8_t design : {0, 1, 7}) {
    std::vector<float> expected(in.size()), actual(in.size()), inPlace = in;
    reference::two_pole_iir(in.data(), expected.data(), 5000, design);
    two_pole_iir(in.data(), actual.data(), 5000, design);
    two_pole_iir(inPlace.data(), inPlace.data(), 5000, design);
    EXPECT_TRUE(sameBits(expected, actual));
    EXPECT_TRUE(sameBits(expected, inPlace));
  }
  double xPrev = 0.0, yPrev = 0.0, refX = 0.0, refY = 0.0;
  for (double t : {0.5, -1.0, 0.25, 0.0}) {
    EXPECT_EQ(dcFilter(t, &xPrev, &yPrev, 0.9), reference::dcFilter(t, &refX, &refY, 0.9));
  }
  EXPECT_EQ(h2(0.5), -0.5);
}

// A full-scale cosine at f: the second harmonic alone is close to 0.5·cos at
// 2f, the fourth alone 0.25·cos at 4f, and together their sum.
TEST(HarmonicDistortion, CosineGivesItsEvenHarmonics) {
  const double R = 44100.0, f = 441.0;
  const std::vector<float> cosine = testing::sine(44100, f, R, 1.0, 6.283185307179586 / 4);
  struct Expect {
    bool two, four;
    double at2f, at4f;
  };
  for (const Expect e : {Expect{true, false, 0.5, 0.0}, Expect{false, true, 0.0, 0.25},
                         Expect{true, true, 0.5, 0.25}}) {
    const std::vector<float> out =
        distort(cosine, params(e.two, e.four, 0, false, 1.0f, 1.0f, 1.0f, 100, 0.998));
    // After the fade-in and the DC blocker's settling (time constant 500 samples).
    EXPECT_NEAR(testing::toneAmplitude(out, 11025, 44100, 2 * f, R), e.at2f, 0.01);
    EXPECT_NEAR(testing::toneAmplitude(out, 11025, 44100, 4 * f, R), e.at4f, 0.01);
    EXPECT_LT(testing::toneAmplitude(out, 11025, 44100, f, R), 0.01);
    EXPECT_EQ(out[0], 0.0f);  // the tracks start at 0 and mix 1 drops the dry signal
  }
  const std::vector<float> scaled = distort(cosine, params(true, true, 0, true, 1.0f, 1.0f, 1.0f));
  float peak = 0.0f, inPeak = 0.0f;
  for (float v : scaled) peak = std::max(peak, std::fabs(v));
  for (float v : cosine) inPeak = std::max(inPeak, std::fabs(v));
  EXPECT_NEAR(peak, inPeak, 1e-6f);
}

// The pre-filters' corners at 44100 Hz: −3 dB at 500 and at 1000 Hz relative
// to the pass band.
TEST(HarmonicDistortion, PreFilterCorners) {
  const double R = 44100.0;
  const auto gainAt = [&](uint8_t design, double f) {
    const std::vector<float> in = testing::sine(44100, f, R);
    std::vector<float> out(in.size());
    two_pole_iir(in.data(), out.data(), 44100, design);
    return testing::toneAmplitude(out, 4410, 44100, f, R);
  };
  for (const auto& [design, corner] : {std::pair<uint8_t, double>{0, 500.0}, {1, 1000.0}}) {
    const double passBand = gainAt(design, 15000.0);
    EXPECT_NEAR(20.0 * std::log10(gainAt(design, corner) / passBand), -3.01, 0.1) << corner;
    EXPECT_LT(gainAt(design, corner / 4) / passBand, 0.1) << corner;
  }
}

TEST(HarmonicDistortion, MixZeroKeepsTheSound) {
  const std::vector<float> in = testing::music(3000, 44100.0, 9u);
  EXPECT_TRUE(sameBits(in, distort(in, params(true, true, 1, true, 0.4f, 0.5f, 0.0f))));
}

// A zero normaliser (silence with knee 0) and a silent result with scale on
// skip their divisions.
TEST(HarmonicDistortion, ZeroDivisorsLeaveNoNonNumbers) {
  const std::vector<float> silent(2000, 0.0f);
  for (const HdParams& p :
       {params(true, true, 1, true, 0.0f, 0.5f), params(true, false, 0, true, 0.5f, 1.0f)}) {
    const std::vector<float> out = distort(silent, p);
    EXPECT_TRUE(testing::allFinite(out));
    EXPECT_TRUE(sameBits(referenceDistort(silent, p), out));
  }
  // Mix 0.5 on silence: the tracks are all there is; scale with Q = 0 after.
  std::vector<float> out = distort(silent, params(false, false, 0, true, 0.0f, 1.0f, 0.5f));
  EXPECT_TRUE(testing::allFinite(out));
}

}  // namespace
}  // namespace qelp
