#include "playback/render_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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

TEST(PeakOf, KeepsTheSignLetsTheLaterOfEqualMagnitudesWinAndNeverANaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> y;
    float peak;
  };
  const Case cases[] = {
      {{}, 0.0f},
      {{0.25f, -0.75f, 0.5f}, -0.75f},
      {{0.5f, -0.5f}, -0.5f},
      {{-0.5f, 0.5f}, 0.5f},
      {{nan, 0.3f, nan}, 0.3f},
      {{nan, nan}, 0.0f},
      {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, -0.8f, 0.1f},
       -0.8f},  // across a lane block
      {{-0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.9f, 0.1f}, 0.9f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(peakOf(c.y.data(), static_cast<uint32_t>(c.y.size())), c.peak);
  }
}

TEST(PeakOf, AgreesWithTheRunningRuleOnLongMixedInputs) {
  for (uint32_t length : {1u, 7u, 8u, 9u, 63u, 512u, 1000u}) {
    std::vector<float> y(length);
    uint32_t state = 12345 + length;
    for (float& v : y) {
      state = state * 1664525u + 1013904223u;
      // Few distinct magnitudes, so that ties of either sign are common.
      v = static_cast<float>(static_cast<int>(state >> 28) - 8) / 8.0f;
    }
    if (length > 3) y[length / 2] = std::numeric_limits<float>::quiet_NaN();
    const float expected = runningPeak(y);
    const float got = peakOf(y.data(), length);
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << length;
    EXPECT_EQ(got, expected) << length;
  }
}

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
