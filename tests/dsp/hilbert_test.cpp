// SPDX-License-Identifier: MIT
#include "dsp/hilbert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/simd_targets.h"
#include "reference/modulation.h"
#include "signals.h"

namespace qelp {
namespace {

TEST(HilbertTables, HoldTheTellingRowsAndTheRule) {
  struct Row {
    int i;
    double value;
  };
  const Row rows[] = {{1, 0.0003138613},   {3, 0.0003174376},   {251, 0.1998268664},
                      {253, 0.3332294323}, {255, 0.9999653629}, {257, -0.9999653629},
                      {511, -0.0003138613}};
  for (const Row& row : rows) {
    EXPECT_EQ(hilbert_xcoeffs[row.i], row.value) << row.i;
    EXPECT_EQ(hilbert_xcoeffs48[row.i], static_cast<float>(row.value)) << row.i;
    EXPECT_EQ(hilbert_xcoeffs88[row.i], static_cast<float>(row.value)) << row.i;
    EXPECT_EQ(hilbert_xcoeffs96[row.i], static_cast<float>(row.value)) << row.i;
  }
  for (int k = 0; k <= 256; k++) {
    EXPECT_EQ(hilbert_xcoeffs[256 + k], -hilbert_xcoeffs[256 - k]) << k;
    if (k % 2 == 0) {
      EXPECT_EQ(hilbert_xcoeffs[256 - k], 0.0) << k;
    }
  }
  // Independent computation of the same rule.
  for (int i = 0; i < 513; i++) {
    EXPECT_EQ(hilbert_xcoeffs[i], reference::hilbert_xcoeffs()[i]) << i;
    EXPECT_EQ(hilbert_xcoeffs48[i], reference::hilbert_xcoeffs48()[i]) << i;
  }
}

// The design's values written out, so that the tables and the reference,
// which both follow the same window rule, cannot share a wrong coefficient:
// (0.54 - 0.46 cos(2 pi i / 512)) / (256 - i) for odd 256 - i, evaluated in
// double by a separate program (python3's math module) and printed to 13
// significant digits. The tables hold ten decimals, each within one unit of
// the tenth decimal of these.
TEST(HilbertTables, MatchTheDesignValuesWrittenOut) {
  struct Row {
    int i;
    double value;
  };
  const Row rows[] = {
      {0, 0.0},                     {1, 0.0003138613221725},    {2, 0.0},
      {3, 0.0003174375616180},      {5, 0.0003221739763583},    {127, 0.004142287537896},
      {129, 0.004296416595366},     {251, 0.1998268663868},     {253, 0.3332294323035},
      {255, 0.9999653628460},       {256, 0.0},                 {257, -0.9999653628460},
      {259, -0.3332294323035},      {261, -0.1998268663868},    {383, -0.004296416595366},
      {385, -0.004142287537896},    {507, -0.0003221739763583}, {509, -0.0003174375616180},
      {511, -0.0003138613221725},   {512, 0.0},
  };
  const double tenthDecimal = 1.0e-10 * (1.0 + 1.0e-6);  // a unit, and its own rounding
  for (const Row& row : rows) {
    EXPECT_NEAR(hilbert_xcoeffs[row.i], row.value, tenthDecimal) << row.i;
    EXPECT_NEAR(reference::hilbert_xcoeffs()[row.i], row.value, tenthDecimal) << row.i;
    // The float tables are the double table rounded.
    EXPECT_EQ(hilbert_xcoeffs48[row.i], static_cast<float>(hilbert_xcoeffs[row.i])) << row.i;
    EXPECT_EQ(hilbert_xcoeffs88[row.i], static_cast<float>(hilbert_xcoeffs[row.i])) << row.i;
    EXPECT_EQ(hilbert_xcoeffs96[row.i], static_cast<float>(hilbert_xcoeffs[row.i])) << row.i;
  }
}

// HILBERT_GAIN is the design's magnitude at a quarter of the sample rate.
TEST(HilbertTables, GainIsTheResponseAtAQuarterOfTheRate) {
  double re = 0.0, im = 0.0;
  for (int i = 0; i < 513; i++) {
    const double w = 6.283185307179586 * 0.25 * i;
    re += hilbert_xcoeffs[i] * std::cos(w);
    im -= hilbert_xcoeffs[i] * std::sin(w);
  }
  EXPECT_NEAR(std::hypot(re, im), HILBERT_GAIN, 1e-8);
}

TEST(HilbertTables, EachRateHasItsTable) {
  EXPECT_EQ(&hilbertCoefficients(44100.0), &hilbert_xcoeffs);
  EXPECT_EQ(hilbertCoefficients(48000.0)[255], static_cast<double>(hilbert_xcoeffs48[255]));
  EXPECT_NE(hilbertCoefficients(48000.0)[255], hilbert_xcoeffs[255]);
  EXPECT_EQ(hilbertCoefficients(88200.0)[3], static_cast<double>(hilbert_xcoeffs88[3]));
  EXPECT_EQ(hilbertCoefficients(96000.0)[3], static_cast<double>(hilbert_xcoeffs96[3]));
  // Rates without a table of their own use the double table.
  EXPECT_EQ(&hilbertCoefficients(22050.0), &hilbert_xcoeffs);
  EXPECT_EQ(&hilbertCoefficients(44100.5), &hilbert_xcoeffs);
}

// The block transformer gives what the one-sample step gives, sample by
// sample, whether or not it may skip the zero taps, on every instruction set
// this processor runs. The lengths cover one output, less than one vector,
// and one below, at and above one and several passes of four vectors and of
// the odd-tap pass's seven (28 outputs with four lanes, 56 with eight), and
// lengths that leave every kind of remainder after those.
TEST(HilbertTransformer, BlockMatchesTheStepByStepTransformerOnEveryTarget) {
  const int64_t counts[] = {1,  2,  3,  7,  8,  9,  13, 14, 15, 16, 17, 23, 24, 25, 27, 28,
                            29, 31, 32, 33, 41, 47, 48, 49, 55, 56, 57, 63, 64, 65, 85, 700};
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    SCOPED_TRACE(simd::targetName(target));
    for (double R : {44100.0, 48000.0, 22050.0}) {
      for (int64_t count : counts) {
        reference::HilbertHistory refHistory{};
        HilbertHistory history{};
        // A history from an earlier run.
        for (float v : testing::noise(600, 17u)) {
          reference::hilbertTransform(v, refHistory, R, reference::OtherRates::doubleTable);
          hilbertTransform(v, history, R);
        }
        ASSERT_TRUE(testing::sameBits<double>(refHistory, history));
        const std::vector<float> x = testing::noise(count, static_cast<uint32_t>(count));
        std::vector<double> scaled(history.begin() + 1, history.end());
        for (float v : x) scaled.push_back(static_cast<double>(v) / HILBERT_GAIN);
        std::vector<double> expected, skipping(static_cast<size_t>(count)),
            allTaps(static_cast<size_t>(count));
        for (float v : x) {
          expected.push_back(
              reference::hilbertTransform(v, refHistory, R, reference::OtherRates::doubleTable));
        }
        hilbertBlock(hilbertCoefficients(R), scaled.data(), count, skipping.data(), true);
        hilbertBlock(hilbertCoefficients(R), scaled.data(), count, allTaps.data(), false);
        EXPECT_TRUE(testing::sameBits(expected, skipping)) << R << " " << count;
        EXPECT_TRUE(testing::sameBits(expected, allTaps)) << R << " " << count;
      }
    }
  }
}

// With an infinity or a NaN among the inputs every tap counts: 0·∞ is a NaN.
// The outputs whose window holds the value are not finite (of the same bits),
// the others stay what they were. Each case puts the value at one input
// position.
TEST(HilbertTransformer, NonFiniteInputsGiveTheStepByStepResultsOnEveryTarget) {
  struct Case {
    float value;
    int64_t position;
    int64_t count;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{inf, 0, 40},    {-inf, 5, 40},  {nan, 17, 77},
                        {inf, 600, 700}, {nan, 699, 700}, {-nan, 300, 301},
                        {inf, 27, 57},   {nan, 540, 597}};
  const double R = 48000.0;
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    SCOPED_TRACE(simd::targetName(target));
    for (const Case& c : cases) {
      std::vector<float> x = testing::noise(c.count, 5u);
      x[static_cast<size_t>(c.position)] = c.value;
      reference::HilbertHistory refHistory{};
      HilbertHistory history{};
      std::vector<double> scaled(history.begin() + 1, history.end());
      for (float v : x) scaled.push_back(static_cast<double>(v) / HILBERT_GAIN);
      std::vector<double> expected, actual(static_cast<size_t>(c.count));
      for (float v : x) expected.push_back(reference::hilbertTransform(v, refHistory, R));
      hilbertBlock(hilbertCoefficients(R), scaled.data(), c.count, actual.data(), false);
      EXPECT_TRUE(testing::sameBits(expected, actual)) << c.value << " at " << c.position;
      // Outputs before the value arrived are finite; every later one is not.
      EXPECT_TRUE(std::isfinite(actual[static_cast<size_t>(c.position) - (c.position > 0)]) ||
                  c.position == 0);
      EXPECT_FALSE(std::isfinite(actual.back())) << c.value << " at " << c.position;
    }
  }
}

// Within the band a cosine becomes a sine 256 samples later.
TEST(HilbertTransformer, LagsByAQuarterTurnAndDelaysBy256) {
  const double R = 44100.0, f = 1000.0;
  HilbertHistory history{};
  std::vector<double> out;
  for (int n = 0; n < 4000; n++) {
    out.push_back(hilbertTransform(std::cos(6.283185307179586 * f * n / R), history, R));
  }
  for (int n = 1000; n < 4000; n += 37) {
    EXPECT_NEAR(out[static_cast<size_t>(n)], std::sin(6.283185307179586 * f * (n - 256) / R), 5e-3)
        << n;
  }
}

}  // namespace
}  // namespace qelp
