#include "dsp/hilbert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
// sample, whether or not it may skip the zero taps.
TEST(HilbertTransformer, BlockMatchesTheStepByStepTransformer) {
  for (double R : {44100.0, 48000.0, 22050.0}) {
    for (int64_t count : {1, 63, 64, 65, 700}) {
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
