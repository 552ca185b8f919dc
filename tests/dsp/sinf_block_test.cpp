// SPDX-License-Identifier: MIT
#include "dsp/sinf_block.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "core/simd_targets.h"

namespace qelp {
namespace {

// The targets without a fused multiply-add (SSE2 is one from Highway 1.2 on).
bool withoutFma(std::string_view target) {
  return target == "SSE2" || target == "SSSE3" || target == "SSE4" || target == "EMU128";
}

// The same float, or both NaN.
bool same(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Arguments at and around the limits of each class of the computation, and
// the ones that must go through sinf itself.
std::vector<float> edgeArguments() {
  std::vector<float> args;
  const float limits[] = {0.0f,          std::bit_cast<float>(1),      FLT_MIN,       0x1p-12f,
                          0.75f,         0.7853982f,       1.5707964f,    3.1415927f,
                          4.712389f,     120.0f,           0x1p23f,       0x1p24f,
                          105414.36f,    1.0e10f,          0x1p100f,      FLT_MAX,
                          INFINITY,      NAN};
  for (const float limit : limits) {
    for (const float v : {limit, std::nextafter(limit, 0.0f), std::nextafter(limit, INFINITY)}) {
      args.push_back(v);
      args.push_back(-v);
    }
  }
  // Many turns of π/2, where the reduction cancels most.
  for (int k = 1; k < 200; k++) args.push_back(static_cast<float>(k) * 1.5707964f);
  return args;
}

TEST(SinfBlock, EdgeArgumentsOnEveryTarget) {
  const std::vector<float> in = edgeArguments();
  const int64_t count = static_cast<int64_t>(in.size());
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    SCOPED_TRACE(simd::targetName(target));
    std::vector<float> out(in.size());
    sinfBlock(in.data(), out.data(), count);
    for (size_t i = 0; i < in.size(); i++) {
      EXPECT_TRUE(same(out[i], sinf(in[i]))) << "sinf(" << in[i] << ") bits " << std::hex
                                             << std::bit_cast<uint32_t>(in[i]) << ": " << out[i];
    }
    // The vector path alone, in both roundings where it has them. The one
    // the self-check chose matches everywhere; the other may differ from the
    // library by a rounding, except for the arguments that come out exact
    // (tiny ones) or go through sinf itself (infinities, NaNs).
    for (const SinfRounding rounding : {SinfRounding::kFused, SinfRounding::kSeparate}) {
      std::vector<float> vector(in.size(), -7.0f);
      if (!sinfBlockVectorOnly(rounding, in.data(), vector.data(), count)) continue;
      const bool chosen = sinfBlockRounding() == rounding;
      for (size_t i = 0; i < in.size(); i++) {
        const float v = in[i];
        const bool exact = std::fabs(v) < 0x1p-12f || !std::isfinite(v);
        if (chosen || exact) {
          EXPECT_TRUE(same(vector[i], sinf(v)))
              << "sinf(" << v << ") bits " << std::hex << std::bit_cast<uint32_t>(v) << ": " << vector[i];
        }
        EXPECT_TRUE(std::isnan(vector[i]) || std::fabs(vector[i]) <= 1.0f) << v;
      }
    }
  }
}

TEST(SinfBlock, AnyLengthAndInPlace) {
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    SCOPED_TRACE(simd::targetName(target));
    for (int64_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 100}) {
      std::vector<float> in(static_cast<size_t>(count)), out(static_cast<size_t>(count));
      for (int64_t i = 0; i < count; i++)
        in[static_cast<size_t>(i)] = 0.37f * static_cast<float>(i * i * i) - 3.0f;
      if (count > 3) in[3] = INFINITY;  // one lane through sinf itself
      in.push_back(INFINITY);
      out.push_back(0.0f);
      sinfBlock(in.data(), out.data(), count);
      for (int64_t i = 0; i < count; i++) {
        EXPECT_TRUE(same(out[static_cast<size_t>(i)], sinf(in[static_cast<size_t>(i)])))
            << "count " << count << ", element " << i;
      }
      EXPECT_EQ(out.back(), 0.0f);  // nothing past count is written
      std::vector<float> inPlace = in;
      sinfBlock(inPlace.data(), inPlace.data(), count);
      for (int64_t i = 0; i < count; i++) {
        EXPECT_TRUE(same(inPlace[static_cast<size_t>(i)], out[static_cast<size_t>(i)]))
            << "count " << count << ", element " << i;
      }
      EXPECT_EQ(inPlace.back(), INFINITY);
    }
  }
}

// The self-check answers for the target dispatch chooses, whichever targets
// were asked before; the fused rounding exists only where the instruction set
// has FMA, and the separate one on every vector target; sinfBlock takes the
// vector path only where it matches and has four lanes or more.
TEST(SinfBlock, TheSelfCheckAnswersPerTarget) {
  const std::vector<int64_t> targets = simd::runnableTargets();
  std::vector<std::optional<SinfRounding>> bestFirst;
  std::vector<bool> takenBestFirst;
  for (const int64_t target : targets) {
    const simd::ScopedTarget only(target);
    bestFirst.push_back(sinfBlockRounding());
    takenBestFirst.push_back(sinfBlockIsVectorised());
    if (takenBestFirst.back()) {
      EXPECT_TRUE(bestFirst.back().has_value()) << simd::targetName(target);
    }
  }
  for (size_t i = targets.size(); i-- > 0;) {
    const simd::ScopedTarget only(targets[i]);
    EXPECT_EQ(sinfBlockRounding(), bestFirst[i]) << simd::targetName(targets[i]);
    EXPECT_EQ(sinfBlockIsVectorised(), takenBestFirst[i]) << simd::targetName(targets[i]);
  }
  const float in[1] = {1.0f};
  float out[1];
  for (const int64_t target : targets) {
    const simd::ScopedTarget only(target);
    const std::string_view name = simd::targetName(target);
    if (withoutFma(name)) {
      EXPECT_FALSE(sinfBlockVectorOnly(SinfRounding::kFused, in, out, 1)) << name;
      EXPECT_NE(sinfBlockRounding(), SinfRounding::kFused) << name;
      // Two double lanes: slower than sinf, so not taken.
      EXPECT_FALSE(sinfBlockIsVectorised()) << name;
    }
    if (name != "SCALAR") {
      EXPECT_TRUE(sinfBlockVectorOnly(SinfRounding::kSeparate, in, out, 1)) << name;
    }
  }
}

// The vector path does the same operations on every target, so each
// rounding gives the same bits everywhere, and the two roundings differ only
// at the six positive floats (and their negations) where the C library's two
// builds differ too. This checks the paths the self-check turns down on this
// machine against the ones it takes.
TEST(SinfBlock, EveryTargetGivesTheSameBitsInEachRounding) {
  constexpr float kRoundingWitnesses[] = {0x1.ab6152p+5f, 0x1.46b80ep+6f, 0x1.46ba88p+6f,
                                          0x1.52e6c0p+6f, 0x1.9eb0a8p+6f, 0x1.d0f4aap+6f};
  std::vector<float> in;
  for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 4099) {
    in.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
  }
  for (const float witness : kRoundingWitnesses) {
    in.push_back(witness);
    in.push_back(-witness);
  }
  const int64_t count = static_cast<int64_t>(in.size());
  std::optional<std::vector<float>> first[2];
  const char* firstTarget[2] = {nullptr, nullptr};
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    for (const SinfRounding rounding : {SinfRounding::kFused, SinfRounding::kSeparate}) {
      std::vector<float> out(in.size());
      if (!sinfBlockVectorOnly(rounding, in.data(), out.data(), count)) continue;
      const int r = rounding == SinfRounding::kFused ? 0 : 1;
      if (!first[r]) {
        first[r] = std::move(out);
        firstTarget[r] = simd::targetName(target);
        continue;
      }
      int64_t differ = 0;
      for (size_t i = 0; i < in.size(); i++) differ += !same(out[i], (*first[r])[i]);
      EXPECT_EQ(differ, 0) << simd::targetName(target) << " against " << firstTarget[r]
                           << ", rounding " << r;
    }
  }
  if (first[0] && first[1]) {
    for (size_t i = 0; i < in.size(); i++) {
      bool witness = false;
      for (const float w : kRoundingWitnesses) witness = witness || std::fabs(in[i]) == w;
      EXPECT_EQ(same((*first[0])[i], (*first[1])[i]), !witness)
          << "sinf(" << in[i] << ") bits " << std::hex << std::bit_cast<uint32_t>(in[i]);
    }
  }
}

#if defined(__GLIBC__) && defined(__x86_64__)
// glibc on x86-64 runs its FMA build where the processor has AVX2 and FMA (as
// every processor Highway's AVX2 target runs on does) and its SSE2 build
// elsewhere. The vector path was written against both, so the self-check must
// pass: fused on the targets with FMA (which sinfBlock then takes) when the
// processor has AVX2, separate on the others when it has not. A fault in the vector path shows
// here as well as in the exhaustive test, where the self-check would
// otherwise just turn the path off.
TEST(SinfBlock, TheVectorPathIsTakenWithGlibc) {
  const bool glibcFused = simd::runnableTargetNamed("AVX2").has_value();
  for (const int64_t target : simd::runnableTargets()) {
    const simd::ScopedTarget only(target);
    const std::string_view name = simd::targetName(target);
    if (name == "SCALAR") {
      EXPECT_FALSE(sinfBlockIsVectorised());
    } else if (withoutFma(name)) {
      EXPECT_EQ(sinfBlockRounding(), glibcFused ? std::nullopt
                                                : std::optional(SinfRounding::kSeparate))
          << name;
    } else {
      EXPECT_EQ(sinfBlockRounding(), SinfRounding::kFused) << name;
      EXPECT_TRUE(sinfBlockIsVectorised()) << name;
    }
  }
}
#endif

}  // namespace
}  // namespace qelp
