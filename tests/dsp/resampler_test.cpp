// SPDX-License-Identifier: MIT
#include "dsp/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/simd_targets.h"
#include "reference/spline.h"
#include "signals.h"

namespace qelp {
namespace {

using testing::sameBits;

// The caller has to size the output, so the length rule is applied here before the kernel runs.
std::vector<float> resampled(const std::vector<float>& in, double R, float r,
                             unsigned threads = 0) {
  std::vector<float> out(static_cast<size_t>(resampledLength(static_cast<int64_t>(in.size()), r)));
  EXPECT_EQ(resampleKernel(in, R, r, out, threads), DspStatus::ok);
  return out;
}

struct ResampleCase {
  int64_t n;
  float r;
  double R;
};

class ResamplerAgainstReference : public ::testing::TestWithParam<ResampleCase> {};

// The reference resizes its buffer in place, and sameBits compares lengths first, so this also
// checks resampledLength against the reference. A failed reference ends the test at once, since
// its buffer would be no measure.
TEST_P(ResamplerAgainstReference, MatchesBitForBitWithAnyThreadCount) {
  const ResampleCase c = GetParam();
  const std::vector<float> in = testing::music(c.n, c.R, static_cast<uint32_t>(c.n));
  std::vector<float> expected = in;
  ASSERT_EQ(reference::resampleBuffer(expected, c.R, c.r), reference::SplineStatus::ok);
  const std::vector<float> single = resampled(in, c.R, c.r, 1);
  EXPECT_TRUE(sameBits(expected, single));
  EXPECT_TRUE(sameBits(expected, resampled(in, c.R, c.r, 7)));
}

// The rows, cubics and points are vectorised: every instruction set this
// processor runs gives the reference's bits, with the tails of every block.
TEST_P(ResamplerAgainstReference, MatchesBitForBitOnEveryTarget) {
  const ResampleCase c = GetParam();
  // A seed one higher than in the test above, so the same cases also run on different noise.
  const std::vector<float> in = testing::music(c.n, c.R, static_cast<uint32_t>(c.n) + 1u);
  std::vector<float> expected = in;
  ASSERT_EQ(reference::resampleBuffer(expected, c.R, c.r), reference::SplineStatus::ok);
  for (const int64_t target : simd::runnableTargets()) {
    SCOPED_TRACE(simd::targetName(target));
    simd::ScopedTarget only(target);
    EXPECT_TRUE(sameBits(expected, resampled(in, c.R, c.r, 1)));
  }
}

// 4 samples is the shortest input the limits accept. Factors lie on both sides of 1, down to
// 0.013, where 250000 samples shrink to 3249.
INSTANTIATE_TEST_SUITE_P(
    LengthsFactorsRates, ResamplerAgainstReference,
    ::testing::Values(ResampleCase{4, 2.0f, 44100.0}, ResampleCase{5, 0.5f, 48000.0},
                      ResampleCase{255, 1.0f, 44100.0}, ResampleCase{256, 3.0f, 22050.0},
                      ResampleCase{257, 0.37f, 48000.0}, ResampleCase{512, 2.0f, 48000.0},
                      ResampleCase{513, 1.5f, 44100.0}, ResampleCase{1379, 0.9f, 22050.0},
                      ResampleCase{300001, 2.0f, 44100.0}, ResampleCase{300001, 1.0f, 48000.0},
                      ResampleCase{300001, 0.5f, 22050.0}, ResampleCase{250000, 1.37f, 48000.0},
                      ResampleCase{250000, 0.013f, 44100.0}, ResampleCase{40001, 0.1f, 48000.0}));

// The one cubic through 0, 1, 0, −1, sampled twice as densely.
TEST(Resampler, FourSamplesAtTwiceTheDensity) {
  // The cubic is x³/3 − 2x² + 8x/3, and output j reads it at x = j / 2: x = 0.5 gives 0.875 and x
  // = 1.5 gives 0.625. The length is (4 − 1) * 2 = 6, so the end point x = 3 is not produced.
  const std::vector<float> out = resampled({0.0f, 1.0f, 0.0f, -1.0f}, 44100.0, 2.0f);
  const float expected[] = {0.0f, 0.875f, 1.0f, 0.625f, 0.0f, -0.625f};
  ASSERT_EQ(out.size(), 6u);
  for (size_t j = 0; j < out.size(); j++) EXPECT_NEAR(out[j], expected[j], 1e-6f) << j;
}

// Output j lies at input position j / r, and there are (n − 1) * r outputs, cut to a whole number.
// Where j / r is whole the spline passes through the sample itself, so those outputs can be
// checked against the input directly.
TEST(Resampler, LengthsFollowTheFactor) {
  const std::vector<float> in = testing::noise(1001, 5u);
  const std::vector<float> once = resampled(in, 48000.0, 1.0f);
  ASSERT_EQ(once.size(), 1000u);  // the last sample is dropped
  for (size_t j = 0; j < once.size(); j++) EXPECT_NEAR(once[j], in[j], 1e-6f) << j;

  const std::vector<float> twice = resampled(in, 48000.0, 2.0f);
  ASSERT_EQ(twice.size(), 2000u);
  for (size_t j = 0; j < twice.size(); j += 2) EXPECT_NEAR(twice[j], in[j / 2], 1e-6f) << j;

  const std::vector<float> half = resampled(in, 48000.0, 0.5f);
  ASSERT_EQ(half.size(), 500u);
  for (size_t j = 0; j < half.size(); j++) EXPECT_NEAR(half[j], in[2 * j], 1e-6f) << j;
}

TEST(Resampler, LimitsAreCheckedWithoutRunning) {
  struct Limit {
    int64_t n;
    float r;
    ResampleLimit expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // For 4 samples the length is 3 * r: 0.3 gives 0.9, which cuts to no output at all, while 0.34
  // gives 1.02 and so one. The factor 3e38 is finite and passes as a factor, but 99 times it is
  // beyond the range of float. Only the numbers are looked at, so the 2^26 case needs no buffer.
  const Limit limits[] = {
      {0, 2.0f, ResampleLimit::empty},      {3, 2.0f, ResampleLimit::tooFewSamples},
      {4, 0.0f, ResampleLimit::badFactor},  {4, -1.0f, ResampleLimit::badFactor},
      {4, inf, ResampleLimit::badFactor},   {4, std::nanf(""), ResampleLimit::badFactor},
      {4, 0.3f, ResampleLimit::tooShort},   {4, 0.34f, ResampleLimit::ok},
      {100, 3e38f, ResampleLimit::tooLong}, {int64_t{1} << 26, 1.0f, ResampleLimit::ok},
  };
  for (const Limit& l : limits) {
    EXPECT_EQ(checkResampleLimits(l.n, l.r), l.expected) << l.n << " " << l.r;
  }
}

// Below 2^24 the new length is the single-precision product truncated; above,
// the exact product's integer part, and the last output point stays below the
// last knot.
TEST(Resampler, LengthsStayExactBeyondSinglePrecision) {
  EXPECT_EQ(resampledLength(1001, 0.5f), 500);
  EXPECT_EQ(resampledLength(16777216, 1.0f), 16777215);
  EXPECT_EQ(resampledLength(16777219, 1.0f), 16777218);  // 16777218 in single precision too
  EXPECT_EQ(resampledLength(16777220, 1.0f), 16777219);  // single precision would give 16777220
  EXPECT_EQ(resampledLength(10000000, 3.0f), 29999997);  // 29999996 in single precision
  for (int64_t n : {int64_t{16777220}, int64_t{10000000}, int64_t{1} << 30}) {
    for (float r : {1.0f, 3.0f, 0.7f, 2.5f}) {
      const int64_t m = resampledLength(n, r);
      // Together the two bounds place m within one of the exact product. That product can need 54
      // bits, 30 from n − 1 and 24 from the factor, one more than a double holds, hence long
      // double.
      EXPECT_LT(static_cast<long double>(m - 1), static_cast<long double>(n - 1) * r);
      EXPECT_GT(static_cast<long double>(m + 1), static_cast<long double>(n - 1) * r);
    }
  }
}

TEST(Resampler, BuffersOf2To24SamplesAndMoreResampleCorrectly) {
  const int64_t n = (int64_t{1} << 24) + 5;
  const double R = 48000.0;
  std::vector<float> in(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) {
    in[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.001 * static_cast<double>(i)));
  }
  const std::vector<float> out = resampled(in, R, 1.0f);
  ASSERT_EQ(static_cast<int64_t>(out.size()), n - 1);
  // The last index, n − 2 = 16777219, is odd and above 2^24, so a float cannot hold it.
  // Neighbouring samples differ by up to 0.001, so a position rounded to the next sample would
  // stand out against the 1e-6 tolerance.
  for (int64_t j : {int64_t{0}, int64_t{12345}, n / 2, n - 3, n - 2}) {
    EXPECT_NEAR(out[static_cast<size_t>(j)], in[static_cast<size_t>(j)], 1e-6f) << j;
  }
}

}  // namespace
}  // namespace qelp
