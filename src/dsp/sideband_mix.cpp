// SPDX-License-Identifier: MIT
// Compiled once per Highway target (foreach_target.h includes this file again
// for each); the best one is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/sideband_mix.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include <cmath>

#include "dsp/hilbert.h"
#include "dsp/sideband_mix.h"

// What stands between here and HWY_AFTER_NAMESPACE is compiled with the current target's
// instructions enabled; the includes stay above it so that library code is not.
HWY_BEFORE_NAMESPACE();
namespace qelp::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The direct path's delay in samples: the centre of the transformer's 513 taps, so that x and h[j]
// belong to the same moment.
constexpr int64_t kDelay = 256;

// The emulated targets' narrowing to float saturates at ±FLT_MAX where the
// conversion gives ±∞, so they take the plain loops.
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
constexpr bool kVectorPath = false;
#else
constexpr bool kVectorPath = true;
#endif

bool SidebandScale(const float* HWY_RESTRICT in, int64_t count, double* HWY_RESTRICT out) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const int64_t N = static_cast<int64_t>(hn::Lanes(d));
  int64_t k = 0;
  bool finite = true;
  if constexpr (kVectorPath) {
    const auto gain = hn::Set(d, HILBERT_GAIN);
    auto allFinite = hn::Eq(hn::Zero(d), hn::Zero(d));
    for (; k + N <= count; k += N) {
      const auto v = hn::Div(hn::PromoteTo(d, hn::LoadU(df, in + k)), gain);
      hn::StoreU(v, d, out + k);
      // v − v is 0 for a finite v and NaN for an infinite or NaN one, and NaN equals nothing, so a
      // single bad sample clears its lane for good.
      allFinite = hn::And(allFinite, hn::Eq(hn::Sub(v, v), hn::Zero(d)));
    }
    finite = hn::AllTrue(d, allFinite);
  }
  // The samples left over from whole vectors, or the whole block where there is no vector path, by
  // the same division and test.
  for (; k < count; k++) {
    out[k] = static_cast<double>(in[k]) / HILBERT_GAIN;
    finite &= (out[k] - out[k]) == 0.0;
  }
  return finite;
}

// The sideband's sign and the destination are template arguments, so neither is tested per sample.
// peak comes in as the largest |d| so far and is raised or left, not restarted.
template <bool kUpper, bool kToOut>
void mixBlock(const SidebandBlock& b, float m, double dryGain, float* HWY_RESTRICT out,
              double* HWY_RESTRICT keep, double& peak) {
  const float* HWY_RESTRICT in = b.in;
  const int64_t n0 = b.n0;
  double p = peak;
  auto one = [&](int64_t j) {
    const int64_t n = n0 + j;
    const double x = n >= kDelay ? static_cast<double>(in[n - kDelay]) : 0.0;
    const double d =
        kUpper ? x * b.cosines[j] - b.h[j] * b.sines[j] : x * b.cosines[j] + b.h[j] * b.sines[j];
    // A NaN d fails this comparison and leaves the peak as it was.
    if (std::fabs(d) > p) p = std::fabs(d);
    if constexpr (kToOut) {
      // d is narrowed to float before the product with m; the vector path keeps that order,
      // without which the two could differ in the last bits.
      const float wet = m * static_cast<float>(d);
      out[n] = static_cast<float>(dryGain * static_cast<double>(in[n]) + static_cast<double>(wet));
    } else {
      keep[n] = d;
    }
  };
  // The vector loop reads in[n − 256] without a test, so single steps must first reach n = 256: a
  // block at n0 = 0 takes 256 of them, a block at n0 = 1024 none.
  int64_t j = 0;
  // The first 256 samples of the run have no direct path.
  for (; j < b.count && n0 + j < kDelay; j++) one(j);
  if constexpr (kVectorPath) {
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> df;
    const int64_t N = static_cast<int64_t>(hn::Lanes(d));
    auto vpeak = hn::Set(d, p);
    const auto vm = hn::Set(df, m);
    const auto vdry = hn::Set(d, dryGain);
    for (; j + N <= b.count; j += N) {
      const int64_t n = n0 + j;
      const auto x = hn::PromoteTo(d, hn::LoadU(df, in + n - kDelay));
      const auto xc = hn::Mul(x, hn::LoadU(d, b.cosines + j));
      const auto hs = hn::Mul(hn::LoadU(d, b.h + j), hn::LoadU(d, b.sines + j));
      const auto v = kUpper ? hn::Sub(xc, hs) : hn::Add(xc, hs);
      const auto a = hn::Abs(v);
      // Gt is false for a NaN, so the lane keeps its peak, as the plain comparison in `one` does.
      vpeak = hn::IfThenElse(hn::Gt(a, vpeak), a, vpeak);
      if constexpr (kToOut) {
        const auto wet = hn::Mul(vm, hn::DemoteTo(df, v));
        const auto dry = hn::Mul(vdry, hn::PromoteTo(d, hn::LoadU(df, in + n)));
        hn::StoreU(hn::DemoteTo(df, hn::Add(dry, hn::PromoteTo(d, wet))), df, out + n);
      } else {
        hn::StoreU(v, d, keep + n);
      }
    }
    // No NaN ever enters a lane's peak, so the order of the lanes is free.
    HWY_ALIGN double lanes[hn::MaxLanes(d)];
    hn::Store(vpeak, d, lanes);
    for (int64_t l = 0; l < N; l++) {
      if (lanes[l] > p) p = lanes[l];
    }
  }
  // These go on from p, which by now holds the largest of the lanes.
  for (; j < b.count; j++) one(j);
  peak = p;
}

void SidebandMix(const SidebandBlock& block, bool upper, float m, double dryGain, float* out,
                 double* keep, double& peak) {
  if (upper) {
    // A null out sends the samples to keep, unmixed; only one of the two pointers is written
    // through.
    if (out != nullptr) {
      mixBlock<true, true>(block, m, dryGain, out, keep, peak);
    } else {
      mixBlock<true, false>(block, m, dryGain, out, keep, peak);
    }
  } else {
    if (out != nullptr) {
      mixBlock<false, true>(block, m, dryGain, out, keep, peak);
    } else {
      mixBlock<false, false>(block, m, dryGain, out, keep, peak);
    }
  }
}

}  // namespace qelp::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qelp {

HWY_EXPORT(SidebandScale);
HWY_EXPORT(SidebandMix);

// The pointers need no alignment: the vector loops load and store unaligned.
bool sidebandScale(const float* in, int64_t count, double* out) {
  return HWY_DYNAMIC_DISPATCH(SidebandScale)(in, count, out);
}

void sidebandMix(const SidebandBlock& block, bool upper, float m, double dryGain, float* out,
                 double* keep, double& peak) {
  HWY_DYNAMIC_DISPATCH(SidebandMix)(block, upper, m, dryGain, out, keep, peak);
}

}  // namespace qelp
#endif  // HWY_ONCE
