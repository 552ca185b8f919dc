// SPDX-License-Identifier: MIT
// sincosBlock against sincos on some hundred million arguments per runnable
// target: the carrier's running phases for many tones and rates, uniform
// arguments in (0, 4π) and random mantissas in every binade the vector path
// reduces. Tens of CPU seconds, so under a label of its own.
#include "dsp/sincos_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/simd_targets.h"
#include "signals.h"

namespace qelp {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int64_t kChunk = 1 << 20;

bool same(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Fills a chunk with arguments of one kind; counts the ones that differ.
template <typename Fill>
int64_t differences(int64_t chunks, Fill&& fill) {
  std::vector<double> in(kChunk), sines(kChunk), cosines(kChunk);
  int64_t wrong = 0;
  for (int64_t c = 0; c < chunks; c++) {
    fill(in);
    sincosBlock(in.data(), sines.data(), cosines.data(), kChunk);
    for (int64_t i = 0; i < kChunk; i++) {
      double s, co;
      sincos(in[static_cast<size_t>(i)], &s, &co);
      if (!same(s, sines[static_cast<size_t>(i)]) || !same(co, cosines[static_cast<size_t>(i)])) {
        if (wrong++ < 5) ADD_FAILURE() << "sincos(" << std::hexfloat << in[static_cast<size_t>(i)] << ")";
      }
    }
  }
  return wrong;
}

using testing::Lcg;

TEST(SincosBlockLong, ManyArgumentsOnEveryTarget) {
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    SCOPED_TRACE(simd::targetName(target));
    // Running phases: a tone per chunk, 20 Hz to about 5 kHz at 44100 or 48000 Hz.
    int64_t tone = 0;
    EXPECT_EQ(differences(64, [&](std::vector<double>& in) {
                const double rate = tone % 2 ? 48000.0 : 44100.0;
                const double step = kTwoPi * (20.0 + 77.7 * static_cast<double>(tone++)) / rate;
                double theta = 0.0;
                for (double& v : in) {
                  theta += step;
                  v = theta;
                  if (theta >= kTwoPi) theta -= kTwoPi;
                }
              }),
              0);
    Lcg random{0x13198a2e03707344ull};
    EXPECT_EQ(differences(64, [&](std::vector<double>& in) {
                for (double& v : in) v = random.unit() * 2 * kTwoPi;
              }),
              0);
    EXPECT_EQ(differences(64, [&](std::vector<double>& in) {
                for (double& v : in) {
                  const int exponent = static_cast<int>(random.next() % 68) - 40;
                  v = std::ldexp(1.0 + random.unit(), exponent);
                  if (random.next() & 1) v = -v;
                }
              }),
              0);
  }
}

}  // namespace
}  // namespace qelp
