// SPDX-License-Identifier: MIT
// The peak scan on every target this processor runs, against the scalar rule
// one sample at a time, bit for bit.

#include "core/peak_scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/simd_targets.h"

namespace qelp {
namespace {

// The definitions: "if (|x| > peak) peak = |x|" from 0, and the last index
// whose magnitude equals the given one.
float plainPeak(const std::vector<float>& x) {
  float peak = 0.0f;
  for (const float v : x) {
    if (std::fabs(v) > peak) peak = std::fabs(v);
  }
  return peak;
}

size_t plainLast(const std::vector<float>& x, float magnitude) {
  for (size_t k = x.size(); k-- > 0;) {
    if (std::fabs(x[k]) == magnitude) return k;
  }
  return x.size();
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kDenormal = std::numeric_limits<float>::denorm_min();

struct PeakCase {
  const char* name;
  std::vector<float> x;
  float peak;
};

const PeakCase kCases[] = {
    {"Empty", {}, 0.0f},
    {"NegativeWins", {0.25f, -0.75f, 0.5f}, 0.75f},
    {"NaNNeverWins", {kNaN, 0.3f, -kNaN}, 0.3f},
    {"OnlyNaN", {kNaN, kNaN}, 0.0f},
    {"NegativeZeroIsZero", {-0.0f, -0.0f}, 0.0f},
    {"Infinity", {1.0f, -kInf, 2.0f}, kInf},
    {"Denormals", {kDenormal, -2 * kDenormal, 0.0f}, 2 * kDenormal},
    {"LargestFloat", {-std::numeric_limits<float>::max(), 1.0f}, std::numeric_limits<float>::max()},
    {"AcrossVectors",
     {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f,
      0.8f, kNaN, -0.9f, 0.1f},
     0.9f},
};

// Random samples of every kind (NaN payloads, infinities, signed zeros,
// denormals, ordinary values) of every length up to a few vector widths of
// the widest target, and some long ones.
std::vector<std::vector<float>> randomInputs() {
  std::mt19937 random(5);
  std::vector<std::vector<float>> inputs;
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 80; ++n) lengths.push_back(n);
  for (const size_t n : {127u, 128u, 129u, 1000u, 4099u, 65537u}) lengths.push_back(n);
  for (const size_t n : lengths) {
    std::vector<float> x(n);
    for (float& v : x) {
      switch (random() % 8) {
        case 0:
          v = std::bit_cast<float>(static_cast<uint32_t>(random()));  // anything, NaNs included
          break;
        case 1:
          v = std::bit_cast<float>(static_cast<uint32_t>(random()) & 0x807fffffu);  // denormal
          break;
        case 2:
          v = (random() & 1) ? -0.0f : 0.0f;
          break;
        default:
          v = static_cast<float>(static_cast<int>(random() % 17) - 8) / 8.0f;  // many ties
          break;
      }
    }
    inputs.push_back(std::move(x));
  }
  return inputs;
}

class PeakScanOnEveryTarget : public ::testing::TestWithParam<int64_t> {};

TEST_P(PeakScanOnEveryTarget, TableOfEdgeCases) {
  const simd::ScopedTarget only(GetParam());
  for (const PeakCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::bit_cast<uint32_t>(peakMagnitude(c.x)), std::bit_cast<uint32_t>(c.peak));
    EXPECT_EQ(lastOfMagnitude(c.x, c.peak), plainLast(c.x, c.peak));
  }
}

TEST_P(PeakScanOnEveryTarget, MatchesTheScalarRuleBitForBit) {
  const simd::ScopedTarget only(GetParam());
  for (const std::vector<float>& x : randomInputs()) {
    SCOPED_TRACE(testing::Message() << "length " << x.size());
    const float want = plainPeak(x);
    ASSERT_EQ(std::bit_cast<uint32_t>(peakMagnitude(x)), std::bit_cast<uint32_t>(want));
    ASSERT_EQ(lastOfMagnitude(x, want), plainLast(x, want));
    // A magnitude no sample has, and one that is there but is not the peak.
    ASSERT_EQ(lastOfMagnitude(x, 3.0f), x.size());
    ASSERT_EQ(lastOfMagnitude(x, 0.5f), plainLast(x, 0.5f));
  }
}

TEST_P(PeakScanOnEveryTarget, ResolvedKernelsAreThoseOfTheTarget) {
  const int64_t target = GetParam();
  PeakScanKernels kernels{};
  {
    const simd::ScopedTarget only(target);
    kernels = peakScanKernels();
  }
  // Kept past the scope, the pointers still run the target chosen then.
  EXPECT_EQ(kernels.target, target);
  for (const std::vector<float>& x : randomInputs()) {
    const float want = plainPeak(x);
    ASSERT_EQ(std::bit_cast<uint32_t>(kernels.peakMagnitude(x.data(), x.size())), std::bit_cast<uint32_t>(want)) << x.size();
    ASSERT_EQ(kernels.lastOfMagnitude(x.data(), x.size(), want), plainLast(x, want)) << x.size();
  }
}

TEST_P(PeakScanOnEveryTarget, SplitScanGivesTheSameBits) {
  const simd::ScopedTarget only(GetParam());
  // Ordinary values with the peak in the last piece, and the random ones.
  std::vector<float> ordinary(70001);
  for (size_t i = 0; i < ordinary.size(); ++i)
    ordinary[i] = std::sin(0.01f * static_cast<float>(i));
  ordinary[ordinary.size() - 3] = -7.5f;
  ordinary[5] = kNaN;
  for (const std::vector<float>& x : {ordinary, randomInputs().back()}) {
    const float want = plainPeak(x);
    for (const int chunks : {1, 2, 3, 8, 15}) {
      for (const int64_t alignment : {int64_t{1}, int64_t{1000}, int64_t{1} << 18}) {
        EXPECT_EQ(std::bit_cast<uint32_t>(peakMagnitude(x, chunks, alignment)), std::bit_cast<uint32_t>(want))
            << x.size() << " samples, " << chunks << " pieces by " << alignment;
      }
    }
  }
  EXPECT_EQ(plainPeak(ordinary), 7.5f);
  EXPECT_EQ(peakMagnitude(std::span<const float>(), 4), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Targets, PeakScanOnEveryTarget,
                         ::testing::ValuesIn(simd::runnableTargets()), [](const auto& info) {
                           return std::string(simd::targetName(info.param));
                         });

}  // namespace
}  // namespace qelp
