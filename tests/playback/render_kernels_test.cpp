// SPDX-License-Identifier: MIT
#include "playback/render_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/simd_targets.h"
#include "playback_harness.h"

namespace qelp {
namespace {

// The player's running rule, one sample at a time.
float runningPeak(const std::vector<float>& y) {
  float p = 0.0f;
  for (float v : y) {
    if (std::fabs(v) >= std::fabs(p)) p = v;
  }
  return p;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct PeakCase {
  std::vector<float> y;
  float peak;
};

const PeakCase kPeakCases[] = {
    {{}, 0.0f},
    {{0.25f, -0.75f, 0.5f}, -0.75f},
    {{0.5f, -0.5f}, -0.5f},
    {{-0.5f, 0.5f}, 0.5f},
    {{kNaN, 0.3f, kNaN}, 0.3f},
    {{kNaN, kNaN}, 0.0f},
    {{0.0f, -0.0f}, -0.0f},  // the later zero, sign kept
    {{-std::numeric_limits<float>::infinity(), 1.0f}, -std::numeric_limits<float>::infinity()},
    {{std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min()},
     -std::numeric_limits<float>::denorm_min()},
    {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, -0.8f, 0.1f}, -0.8f},  // across a block
    {{-0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.9f, 0.1f}, 0.9f},
    {{-0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f,
      0.1f, 0.1f, 0.1f, 0.1f},
     -0.9f},  // the only peak in the first of several vectors
};

// Few distinct magnitudes, so that ties of either sign are common, and a NaN.
std::vector<float> tiedSamples(uint32_t length) {
  std::vector<float> y(length);
  uint32_t state = 12345 + length;
  for (float& v : y) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int>(state >> 28) - 8) / 8.0f;
  }
  if (length > 3) y[length / 2] = kNaN;
  return y;
}

std::vector<uint32_t> peakLengths() {
  std::vector<uint32_t> lengths;
  for (uint32_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (const uint32_t n : {127u, 128u, 129u, 512u, 1000u}) lengths.push_back(n);
  return lengths;
}

class PeakOfOnEveryTarget : public ::testing::TestWithParam<int64_t> {};

TEST_P(PeakOfOnEveryTarget, KeepsTheSignLetsTheLaterOfEqualMagnitudesWinAndNeverANaN) {
  const simd::ScopedTarget only(GetParam());
  const RenderKernels kernels = renderKernels();
  for (const PeakCase& c : kPeakCases) {
    const auto count = static_cast<uint32_t>(c.y.size());
    EXPECT_EQ(std::bit_cast<uint32_t>(peakOf(c.y.data(), count)), std::bit_cast<uint32_t>(c.peak)) << count;
    EXPECT_EQ(std::bit_cast<uint32_t>(peakOf(kernels, c.y.data(), count)), std::bit_cast<uint32_t>(c.peak)) << count;
    EXPECT_EQ(std::bit_cast<uint32_t>(runningPeak(c.y)), std::bit_cast<uint32_t>(c.peak)) << count;
  }
}

TEST_P(PeakOfOnEveryTarget, AgreesWithTheRunningRuleOnLongMixedInputs) {
  const simd::ScopedTarget only(GetParam());
  for (const uint32_t length : peakLengths()) {
    const std::vector<float> y = tiedSamples(length);
    EXPECT_EQ(std::bit_cast<uint32_t>(peakOf(y.data(), length)), std::bit_cast<uint32_t>(runningPeak(y))) << length;
  }
}

// The kernels are chosen when asked for and stay that target's afterwards:
// what the render context keeps is what runs, whatever dispatch would pick
// later.
TEST_P(PeakOfOnEveryTarget, KernelsChosenOnceKeepTheirTarget) {
  RenderKernels kernels{};
  {
    const simd::ScopedTarget only(GetParam());
    kernels = renderKernels();
  }
  EXPECT_EQ(kernels.scan.target, GetParam());
  for (const uint32_t length : peakLengths()) {
    const std::vector<float> y = tiedSamples(length);
    EXPECT_EQ(std::bit_cast<uint32_t>(peakOf(kernels, y.data(), length)), std::bit_cast<uint32_t>(runningPeak(y))) << length;
  }
}

// The player picks the kernels when a playback starts, with the target
// dispatch would choose at that moment, and every render call of that
// playback meters with them.
TEST_P(PeakOfOnEveryTarget, StartRequestPicksTheKernelsTheRenderCallsUse) {
  constexpr uint32_t N = 40;
  testing::PlayerHarness h;
  std::vector<float> sound = tiedSamples(20 * N);
  for (float& v : sound) v = std::isnan(v) ? 0.5f : v;  // no NaN reaches a buffer
  h.load(sound);
  {
    const simd::ScopedTarget only(GetParam());
    h.playback->qelplay0();
  }
  EXPECT_EQ(h.playback->renderKernelsInUse().scan.target, GetParam());
  h.drain();
  for (int call = 0; call < 5; ++call) {  // fade-in, then playing
    const std::vector<float> out = h.call(N);
    ASSERT_EQ(out.size(), N);
    const testing::RecordingDelegate d = h.drain();
    ASSERT_FALSE(d.values.empty());
    EXPECT_EQ(std::bit_cast<uint32_t>(d.values.front()), std::bit_cast<uint32_t>(runningPeak(out))) << "call " << call;
  }
  EXPECT_EQ(h.playback->renderKernelsInUse().scan.target, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Targets, PeakOfOnEveryTarget, ::testing::ValuesIn(simd::runnableTargets()),
                         [](const auto& info) {
                           return std::string(simd::targetName(info.param));
                         });

TEST(SumOfSquares, AddsInFrameOrderInSinglePrecision) {
  // 1 + 2^-24 + 2^-24 is 1 in frame order and 1 + 2^-23 in any other.
  const float tiny = std::sqrt(std::ldexp(1.0f, -24));
  const std::vector<float> y = {1.0f, tiny, tiny};
  EXPECT_EQ(sumOfSquares(y.data(), 3), 1.0f);
}

TEST(RmsMeterValue, ScalesTheSinglePrecisionRootBy1414InDouble) {
  EXPECT_EQ(rmsMeterValue(512.0f * 0.5f, 512), static_cast<float>(1.414 * std::sqrt(0.5f)));
  EXPECT_NEAR(rmsMeterValue(256.0f, 512), 0.99985f, 1e-5f);
  EXPECT_EQ(rmsMeterValue(0.0f, 512), 0.0f);
}

TEST(FadeKernels, GainsRunFromZeroAndFromOneOverExactlyOneCall) {
  constexpr uint32_t n = 4;
  const std::vector<float> x = {0.8f, 0.8f, 0.8f, 0.8f};
  std::vector<float> out(n);
  renderFadeIn(x.data(), out.data(), n, n);
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.2f, 0.4f, (0.8f * 3.0f) / 4.0f}));
  renderFadeOut(x.data(), out.data(), n, n);
  EXPECT_EQ(out, (std::vector<float>{0.8f, (0.8f * 3.0f) / 4.0f, 0.4f, 0.2f}));
  // Fewer frames than the call: the gains stay those of the call's length.
  std::vector<float> part(2);
  renderFadeIn(x.data(), part.data(), 2, 8);
  EXPECT_EQ(part, (std::vector<float>{0.0f, 0.1f}));
}

}  // namespace
}  // namespace qelp
