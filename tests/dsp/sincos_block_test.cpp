// SPDX-License-Identifier: MIT
#include "dsp/sincos_block.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/simd_targets.h"
#include "signals.h"

namespace qelp {
namespace {

// The same double, or both NaN.
bool same(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

using testing::Lcg;

// Arguments at and around the limits of each class of the computation and of
// the table's intervals, and the ones that must go through sincos itself.
std::vector<double> edgeArguments() {
  std::vector<double> args;
  const double limits[] = {0.0,        0x1p-1074,  DBL_MIN,  0x1p-27,     0x1p-26,   0.126,
                           0.85546875, kHalfPi,    2.426265, 3.14159265358979, 2 * kHalfPi + 0.126,
                           kTwoPi,     4 * kTwoPi, 1.0e8,    105414350.0, 1.0e10,    DBL_MAX,
                           INFINITY,   NAN};
  for (const double limit : limits) {
    double below = limit, above = limit;
    for (int i = 0; i < 64; i++) {
      for (const double v : {below, above}) {
        args.push_back(v);
        args.push_back(-v);
      }
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, INFINITY);
    }
  }
  // Where the table index changes: halfway between multiples of 1/128, and
  // as far from π/2 and its multiples.
  for (int k = 0; k < 110; k++) {
    const double half = (k + 0.5) / 128;
    for (const double v : {half, std::nextafter(half, 0.0), kHalfPi - half, kHalfPi + half,
                           2 * kHalfPi - half, 3 * kHalfPi + half}) {
      args.push_back(v);
      args.push_back(-v);
    }
  }
  // Many turns of π/2, where the reduction cancels most.
  for (int k = 1; k < 2000; k++) {
    const double v = k * kHalfPi;
    for (const double w : {v, std::nextafter(v, 0.0), std::nextafter(v, INFINITY)}) {
      args.push_back(w);
      args.push_back(-w);
    }
  }
  return args;
}

// `count` arguments: uniform in (0, 4π), the carrier's running phase before
// it wraps at 2π for a few tones and rates, and random mantissas in every
// binade from 2^-40 to 2^27 with either sign.
std::vector<double> spreadArguments(int64_t count) {
  std::vector<double> args;
  args.reserve(static_cast<size_t>(count));
  Lcg random{0x243f6a8885a308d3ull};
  const int64_t third = count / 3;
  for (int64_t i = 0; i < third; i++) args.push_back(random.unit() * 2 * kTwoPi);
  const double tones[][2] = {{300.0, 44100.0}, {440.0, 48000.0}, {97.5, 44100.0}, {1234.5, 48000.0}};
  for (const auto& tone : tones) {
    const double step = kTwoPi * tone[0] / tone[1];
    double theta = 0.0;
    for (int64_t i = 0; i < third / 4; i++) {
      theta += step;
      args.push_back(theta);
      if (theta >= kTwoPi) theta -= kTwoPi;
    }
  }
  while (static_cast<int64_t>(args.size()) < count) {
    const int exponent = static_cast<int>(random.next() >> 58) + static_cast<int>(random.next() % 5) - 40;
    const double v = std::ldexp(1.0 + random.unit(), exponent);
    args.push_back((random.next() & 1) ? -v : v);
  }
  return args;
}

// sincosBlock and, where the target has it, its vector path alone against
// sincos on every argument; counts the arguments that differ.
void expectSameAsSincos(const std::vector<double>& in) {
  const int64_t count = static_cast<int64_t>(in.size());
  std::vector<double> sines(in.size()), cosines(in.size());
  std::vector<double> vectorSines(in.size()), vectorCosines(in.size());
  sincosBlock(in.data(), sines.data(), cosines.data(), count);
  const bool vector =
      sincosBlockVectorOnly(in.data(), vectorSines.data(), vectorCosines.data(), count);
  int64_t wrong = 0;
  int64_t vectorWrong = 0;
  for (size_t i = 0; i < in.size(); i++) {
    double s, c;
    sincos(in[i], &s, &c);
    if (!same(s, sines[i]) || !same(c, cosines[i])) {
      if (wrong++ < 5) {
        ADD_FAILURE() << "sincos(" << std::hexfloat << in[i] << "): " << s << ", " << c
                      << " but sincosBlock " << sines[i] << ", " << cosines[i];
      }
    }
    if (vector && (!same(s, vectorSines[i]) || !same(c, vectorCosines[i]))) {
      if (vectorWrong++ < 5) {
        ADD_FAILURE() << "sincos(" << std::hexfloat << in[i] << "): " << s << ", " << c
                      << " but the vector path " << vectorSines[i] << ", " << vectorCosines[i];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(vectorWrong, 0);
}

TEST(SincosBlock, EdgeArgumentsOnEveryTarget) {
  const std::vector<double> in = edgeArguments();
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    SCOPED_TRACE(simd::targetName(target));
    expectSameAsSincos(in);
  }
}

TEST(SincosBlock, SpreadArgumentsOnEveryTarget) {
  const std::vector<double> in = spreadArguments(3 << 20);
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    SCOPED_TRACE(simd::targetName(target));
    expectSameAsSincos(in);
  }
}

// Every length up to a few vectors, at every offset into the array, so that
// short last vectors and fallback lanes in them land on each lane; and in
// place, the input being either output.
TEST(SincosBlock, ShortBlocksAndInPlaceOnEveryTarget) {
  std::vector<double> in = spreadArguments(64);
  in[5] = NAN;
  in[11] = 1.0e12;
  in[18] = -INFINITY;
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    SCOPED_TRACE(simd::targetName(target));
    for (int64_t begin = 0; begin < 8; begin++) {
      for (int64_t count = 0; begin + count <= 40; count++) {
        std::vector<double> sines(64, -7.0), cosines(64, -7.0);
        sincosBlock(in.data() + begin, sines.data(), cosines.data(), count);
        std::vector<double> inPlace(in), otherCosines(64);
        sincosBlock(inPlace.data() + begin, inPlace.data() + begin, otherCosines.data(), count);
        std::vector<double> inPlaceCos(in), otherSines(64);
        sincosBlock(inPlaceCos.data() + begin, otherSines.data(), inPlaceCos.data() + begin, count);
        for (int64_t i = 0; i < 64; i++) {
          const bool inside = i < count;
          double s = -7.0, c = -7.0;
          if (inside) sincos(in[static_cast<size_t>(begin + i)], &s, &c);
          const auto at = static_cast<size_t>(i);
          EXPECT_TRUE(same(s, sines[at]) && same(c, cosines[at]))
              << "begin " << begin << " count " << count << " element " << i;
          if (inside) {
            EXPECT_TRUE(same(s, inPlace[static_cast<size_t>(begin + i)]) &&
                        same(c, otherCosines[at]));
            EXPECT_TRUE(same(s, otherSines[at]) && same(c, inPlaceCos[static_cast<size_t>(begin + i)]));
          }
        }
      }
    }
  }
}

// The vector path is there (and taken) exactly on the targets with fused
// multiply-adds: that is where the library's build for them can be matched.
TEST(SincosBlock, VectorisedWhereTheTargetHasFma) {
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    const std::string_view name = simd::targetName(target);
    SCOPED_TRACE(name);
    const bool fma = name == "AVX2" || name == "AVX3" || name == "AVX3_ZEN4" || name == "AVX3_SPR";
    double in = 1.0, s = 0.0, c = 0.0;
    const bool vector = sincosBlockVectorOnly(&in, &s, &c, 1);
    if (name == "EMU128" || name == "SCALAR" || name == "SSE2" || name == "SSSE3" || name == "SSE4") {
      EXPECT_FALSE(vector);
      EXPECT_FALSE(sincosBlockIsVectorised());
    }
    if (fma) {
      EXPECT_TRUE(vector);
      EXPECT_TRUE(sincosBlockIsVectorised());
    }
  }
}

}  // namespace
}  // namespace qelp
