// SPDX-License-Identifier: MIT
// normalize: the peak it reports, when it scales and by what, and that the
// bulk kernels give bit for bit what the sample-by-sample definition gives.

#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "core/simd_targets.h"
#include "files/raw_reader.h"
#include "files/sample_kernels.h"
#include "test_support.h"

namespace qelp {
namespace {

using test::bitsOf;

// normalize written out one sample at a time, as defined.
float plainNormalize(std::vector<float>& x, bool alwaysScale) {
  // Starting from 0 and taking a sample only when it compares greater leaves NaN out, as each
  // comparison with NaN is false. An empty or all-NaN buffer therefore reports 0.
  float peak = 0.0f;
  for (const float v : x) {
    if (std::fabs(v) > peak) peak = std::fabs(v);
  }
  if (static_cast<double>(peak) >= 1.0 || alwaysScale) {
    // The product is formed in double and rounded once to float: a peak of 2 gives 2.2f, which
    // takes 2 to about 0.909. An infinite peak gives an infinite divisor, so finite samples become
    // 0 and infinite ones NaN.
    const auto divisor = static_cast<float>(static_cast<double>(peak) * 1.1);
    for (float& v : x) v = v / divisor;
  }
  return peak;
}

// Comparing bits tells -0.0 from 0.0 and lets a NaN equal itself, neither of which == does. A
// failed ASSERT leaves only this helper; the calling test goes on.
void expectSameBits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i]))
        << "sample " << i << ": " << got[i] << " vs " << want[i];
  }
}

struct NormalizeCase {
  const char* name;
  std::vector<float> samples;
  bool alwaysScale;
  float peak;
  // Stated apart from alwaysScale because neither follows from the other: a loud buffer scales
  // without the request, and an empty or silent one stays as it is despite it.
  bool scales;
};

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, ReportsPeakAndScalesWhenItShould) {
  const NormalizeCase& c = GetParam();
  std::vector<float> samples = c.samples;
  // No peak is negative, so a result that was never written can't pass for the 0 that the empty
  // and silent cases expect.
  float peak = -1.0f;
  normalize(samples.data(), static_cast<int64_t>(samples.size()), &peak, c.alwaysScale);
  EXPECT_EQ(peak, c.peak);
  // Rebuilt from the case's own samples, since normalize works in place. Where no scaling is due,
  // the input must survive bit for bit, including the sign of -0.0 in the silent case.
  std::vector<float> expected = c.samples;
  if (c.scales) {
    const auto divisor = static_cast<float>(static_cast<double>(c.peak) * 1.1);
    for (float& v : expected) v /= divisor;
  }
  expectSameBits(samples, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    ::testing::Values(NormalizeCase{"QuietStays", {0.5f, -0.9f, 0.1f}, false, 0.9f, false},
                      NormalizeCase{"QuietScaledOnRequest", {0.5f, -0.9f, 0.1f}, true, 0.9f, true},
                      NormalizeCase{"LoudAlwaysScaled", {2.0f, -0.5f}, false, 2.0f, true},
                      NormalizeCase{"PeakOfExactlyOneScaled", {1.0f, 0.25f}, false, 1.0f, true},
                      NormalizeCase{"NegativePeakCounts", {0.1f, -3.0f}, false, 3.0f, true},
                      NormalizeCase{"NothingToDo", {}, true, 0.0f, false},
                      // Dividing silence by 0.0 would give NaN everywhere.
                      NormalizeCase{"SilenceStaysSilence", {0.0f, -0.0f, 0.0f}, true, 0.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NormalizeValues, LoudBufferEndsAtOneOverOnePointOne) {
  std::vector<float> samples = {2.0f, -0.5f};
  float peak = 0.0f;
  normalize(samples.data(), 2, &peak, false);
  EXPECT_NEAR(samples[0], 0.90909f, 1e-5f);
  EXPECT_NEAR(samples[1], -0.22727f, 1e-5f);
}

TEST(NormalizeValues, NaNNeverWinsThePeak) {
  // NaN stands both before and after the real peak, so a maximum that keeps a NaN from either side
  // is caught. At 0.5 the buffer is also below the scaling threshold and must stay unchanged.
  std::vector<float> samples = {std::numeric_limits<float>::quiet_NaN(), 0.5f, -std::nanf("")};
  float peak = 0.0f;
  normalize(samples.data(), 3, &peak, false);
  EXPECT_EQ(peak, 0.5f);
  EXPECT_EQ(samples[1], 0.5f);
}

// Near the largest float, peak * 1.1 no longer fits in single precision; the
// buffer is still scaled to a peak of 1/1.1 instead of being silenced.
TEST(NormalizeValues, PeakNearLargestFloatStillScalesToPeakOfOneOverOnePointOne) {
  const float big = std::numeric_limits<float>::max();
  std::vector<float> samples = {big, -big / 2, 1.0f};
  float peak = 0.0f;
  normalize(samples.data(), 3, &peak, false);
  EXPECT_EQ(peak, big);
  EXPECT_NEAR(samples[0], 1.0 / 1.1, 1e-6);
  EXPECT_NEAR(samples[1], -0.5 / 1.1, 1e-6);
  EXPECT_TRUE(std::isfinite(samples[2]));
}

// The kernels dispatch to the widest target the processor runs; each target
// this processor can run is checked on its own.
class NormalizeKernels : public ::testing::TestWithParam<int64_t> {
 protected:
  // Built with the fixture, before the test body, and kept until the fixture goes, so the kernel
  // calls in the body run under the target.
  simd::ScopedTarget only{GetParam()};
};

// Random buffers of every length up to a few vector widths, and some long
// ones, with NaN, infinities, signed zeros and denormals in them.
TEST_P(NormalizeKernels, MatchPlainDefinitionBitForBit) {
  std::mt19937 random(11);
  std::vector<size_t> lengths;
  // Consecutive lengths leave every possible remainder after the whole vectors; 4099 and 65537
  // below do so after long runs.
  for (size_t n = 0; n <= 80; ++n) lengths.push_back(n);
  for (const size_t n : {1000u, 4099u, 65537u}) lengths.push_back(n);
  for (const size_t n : lengths) {
    std::vector<float> x = test::varietyOfSamples(n, static_cast<uint32_t>(n));
    // The length test comes first because random() % n would divide by zero on an empty buffer.
    if (n > 0 && random() % 2) x[random() % n] = std::numeric_limits<float>::quiet_NaN();
    if (n > 3 && random() % 2) x[random() % n] = std::numeric_limits<float>::infinity();
    for (const bool always : {false, true}) {
      std::vector<float> fast = x;
      std::vector<float> plain = x;
      float fastPeak = -1.0f;
      normalize(fast.data(), static_cast<int64_t>(n), &fastPeak, always);
      const float plainPeak = plainNormalize(plain, always);
      ASSERT_EQ(bitsOf(fastPeak), bitsOf(plainPeak)) << "length " << n;
      // With a peak of 0 the plain version may divide by 0 and fill the buffer with NaN, while
      // normalize leaves silence alone, so only the peaks are compared then.
      if (plainPeak > 0.0f) expectSameBits(fast, plain);
    }
  }
}

TEST_P(NormalizeKernels, SwapAndZeroMatchesPerSampleHelpers) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (const size_t n : {63u, 64u, 65u, 1025u}) lengths.push_back(n);
  for (const size_t n : lengths) {
    std::vector<float> x = test::varietyOfSamples(n, 3);
    std::mt19937 random(static_cast<uint32_t>(n));
    for (float& v : x) {
      if (random() % 5 == 0) v = test::floatOfBits(static_cast<uint32_t>(random()));
    }
    // Patterns that are not finite in one byte order and finite in the other.
    const uint32_t edges[] = {0x7f800000u, 0xff800001u, 0x7fc00000u, 0x0000807fu,
                              0x0000c0ffu, 0x80000000u, 0x00000001u, 0x7f7fffffu};
    // Filled from the end backwards, so the edge patterns reach the samples left over after the
    // last whole vector. Shorter buffers take just the first n patterns.
    for (size_t i = 0; i < n && i < std::size(edges); ++i)
      x[n - 1 - i] = test::floatOfBits(edges[i]);
    for (const bool swap : {false, true}) {
      std::vector<float> fast = x;
      swapAndZeroNonFinite(fast, swap);
      for (size_t i = 0; i < n; ++i) {
        // The swap comes before the finite check: 0x0000807f is a tiny finite number as it stands,
        // but swapped it is 0x7f800000, infinity, and must become 0.
        const float want = stripeNaN(swap ? CASwapFloat32BigToHost(x[i]) : x[i]);
        ASSERT_EQ(bitsOf(fast[i]), bitsOf(want)) << "length " << n << " sample " << i;
      }
    }
  }
}

TEST_P(NormalizeKernels, DivideMatchesTheScalarDivision) {
  // The smallest denormal rules out multiplying by a reciprocal: 1 / denorm_min overflows to
  // infinity, and 0 times that is NaN where 0 / denorm_min is 0.
  const float divisors[] = {0.75f, 1.1f, 3.0e38f, std::numeric_limits<float>::denorm_min(), -2.5f};
  for (size_t n = 0; n <= 45; ++n) {
    std::vector<float> in = test::varietyOfSamples(n, 5 + static_cast<uint32_t>(n));
    if (n > 2) in[n / 2] = std::numeric_limits<float>::infinity();
    for (const float divisor : divisors) {
      std::vector<float> out(in.size(), -1.0f);
      divideSamples(in, out, divisor);
      std::vector<float> inPlace = in;
      // Input and output are the same buffer here, so each sample must be read before its place is
      // overwritten.
      divideSamples(inPlace, inPlace, divisor);
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(bitsOf(out[i]), bitsOf(in[i] / divisor)) << n << " " << i << " / " << divisor;
        ASSERT_EQ(bitsOf(inPlace[i]), bitsOf(out[i])) << n << " " << i << " / " << divisor;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, NormalizeKernels, ::testing::ValuesIn(simd::runnableTargets()),
                         [](const auto& info) {
                           return std::string(simd::targetName(info.param));
                         });

}  // namespace
}  // namespace qelp
