// SPDX-License-Identifier: MIT
#include "dsp/harmonic.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/parallel.h"
#include "core/peak_scan.h"
#include "dsp/loop_hints.h"

// The parts every target shares, defined once (this file is compiled again
// for each vector target below).
#ifndef QELP_DSP_HARMONIC_SHARED
#define QELP_DSP_HARMONIC_SHARED
namespace qelp {
namespace {

constexpr int64_t kBlock = 1024;
constexpr int64_t kMinChunk = 1 << 16;

// The pre-filter with its state, oldest value first.
struct TwoPole {
  float xv[3] = {0.0f, 0.0f, 0.0f};
  float yv[3] = {0.0f, 0.0f, 0.0f};
  float c1, c2, G;

  explicit TwoPole(uint8_t design) {
    if (design == 1) {
      c1 = static_cast<float>(1.7990964095);
      c2 = static_cast<float>(-0.8175124034);
      G = static_cast<float>(1.106008476);
    } else {
      c1 = static_cast<float>(1.8993334201);
      c2 = static_cast<float>(-0.9041630409);
      G = static_cast<float>(1.051663921);
    }
  }

  float step(float in) {
    xv[0] = xv[1];
    xv[1] = xv[2];
    xv[2] = in / G;
    yv[0] = yv[1];
    yv[1] = yv[2];
    yv[2] = ((xv[0] + xv[2]) - 2 * xv[1]) + c2 * yv[0] + c1 * yv[1];
    return yv[2];
  }
};

// Runs the stages over samples 0 .. count − 1, each stage kLag samples behind
// the one before. Every stage still takes its samples in order and every
// sample passes the stages in order, exactly as if the stages ran one after
// another; side by side, the latencies of their recurrences overlap instead of
// adding up.

constexpr int64_t kLag = 8;

// The fade-in gain past the fade-in.
struct NoFade {
  constexpr double operator[](int64_t) const { return 1.0; }
};
constexpr NoFade kNoFade;

// The definitions of h2 and dcFilter, for the kernels to inline.
inline double chebyshev2(double x) {
  return ((2 * x) * x) - 1;
}

inline double dcStep(double x, double* xPrev, double* yPrev, double a) {
  const double y = (x - *xPrev) + a * (*yPrev);
  *xPrev = x;
  *yPrev = y;
  return y;
}

}  // namespace
}  // namespace qelp
#endif  // QELP_DSP_HARMONIC_SHARED

// The kernel, compiled once per vector target: its element-wise loops are
// plain loops, vectorised for the target they are compiled for, and every
// operation is the same IEEE operation on every target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/harmonic.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qelp {
namespace HWY_NAMESPACE {

// The largest |x|, or 0; a NaN never wins. Long runs are scanned by several
// threads, which changes no bit.
float peakOf(const float* x, int64_t count, unsigned threads) {
  return peakMagnitude(std::span<const float>(x, static_cast<size_t>(count)),
                       chunkCount(0, count, kMinChunk, threads));
}

template <typename First, typename Second>
__attribute__((always_inline)) inline void pipelined(int64_t count, First&& first,
                                                     Second&& second) {
  if (count < kLag) {
    for (int64_t k = 0; k < count; k++) first(k);
    for (int64_t k = 0; k < count; k++) second(k);
    return;
  }
  for (int64_t s = 0; s < kLag; s++) first(s);
  for (int64_t s = kLag; s < count; s++) {
    first(s);
    second(s - kLag);
  }
  for (int64_t s = count; s < count + kLag; s++) second(s - kLag);
}

template <typename First, typename Second, typename Third>
__attribute__((always_inline)) inline void pipelined(int64_t count, First&& first, Second&& second,
                                                     Third&& third) {
  if (count < 2 * kLag) {
    for (int64_t k = 0; k < count; k++) first(k);
    for (int64_t k = 0; k < count; k++) second(k);
    for (int64_t k = 0; k < count; k++) third(k);
    return;
  }
  for (int64_t s = 0; s < kLag; s++) first(s);
  for (int64_t s = kLag; s < 2 * kLag; s++) {
    first(s);
    second(s - kLag);
  }
  for (int64_t s = 2 * kLag; s < count; s++) {
    first(s);
    second(s - kLag);
    third(s - 2 * kLag);
  }
  for (int64_t s = count; s < count + kLag; s++) {
    second(s - kLag);
    third(s - 2 * kLag);
  }
  for (int64_t s = count + kLag; s < count + 2 * kLag; s++) third(s - 2 * kLag);
}

inline float mixed(float x, float wet, double dryGain, float mix) {
  return static_cast<float>(dryGain * static_cast<double>(x) + static_cast<double>(mix * wet));
}

// False when the control's flag stopped it.
bool HdKernel(const float* x, float* y, int64_t n, const HdParams& p, unsigned threads,
              const WorkControl& control) {
  const float P = peakOf(x, n, threads);
  const float knee = p.knee;
  const float comp = p.comp;
  const float D = knee + (P - knee) * comp;
  const double dryGain = 1 - static_cast<double>(p.mix);
  const double slope = p.hpfSlope;
  const int32_t attack = p.hpfAttack;
  const bool two = p.two;
  const bool four = p.four;
  const float mix = p.mix;
  const bool filtered = p.hpMode > 0;
  const uint8_t design = static_cast<uint8_t>(p.hpMode - 1);

  // Each pass works block by block: the element-wise steps run as vector
  // loops over the block, and only the recurrences (pre-filter, DC blockers)
  // run sample by sample, pipelined. Splitting the steps out changes no
  // operation and no order.
  float W[kBlock];  // shaper input, then pre-filtered
  float U[kBlock];  // the pre-filter's input terms (xv0 + xv2) − 2·xv1
  // i / hpfAttack during the fade-in, else 1. Only the blocks the fade-in
  // reaches use it; the others take kNoFade, whose gain of 1 the compiler
  // drops (y·1 is y).
  double fade[kBlock];
  double A[kBlock];  // second-harmonic track
  double B[kBlock];  // fourth-harmonic track before its fade-in

  const auto prepare = [&](int64_t i0, int64_t count, TwoPole& filter) {
    QELP_INDEPENDENT_ITERATIONS
    for (int64_t k = 0; k < count; k++) {
      float v = x[i0 + k];
      if (fabsf(v) > knee) v = v > 0 ? knee + comp * (v - knee) : -knee + comp * (v + knee);
      W[k] = D != 0.0f ? v / D : v;
    }
    if (i0 < attack) {
      for (int64_t k = 0; k < count; k++) {
        const int64_t i = i0 + k;
        fade[k] = i < attack ? static_cast<double>(i) / attack : 1.0;
      }
    }
    if (filtered) {
      // xv2 = in / G for every sample, then the input side of the filter.
      float g[kBlock + 2];
      g[0] = filter.xv[1];
      g[1] = filter.xv[2];
      for (int64_t k = 0; k < count; k++) g[k + 2] = W[k] / filter.G;
      for (int64_t k = 0; k < count; k++) U[k] = (g[k] + g[k + 2]) - 2 * g[k + 1];
      filter.xv[1] = g[count];
      filter.xv[2] = g[count + 1];
    }
  };

  // The pre-filter's output recurrence: yv2 = (U + c2·yv0) + c1·yv1.
  const auto filterStep = [](TwoPole& f, float u) {
    const float y = (u + f.c2 * f.yv[1]) + f.c1 * f.yv[2];
    f.yv[0] = f.yv[1];
    f.yv[1] = f.yv[2];
    f.yv[2] = y;
    return y;
  };

  const auto mixInto = [&](int64_t i0, int64_t count, bool withFour, const auto& gain) {
    QELP_INDEPENDENT_ITERATIONS
    for (int64_t k = 0; k < count; k++) {
      const float second = two ? static_cast<float>(A[k]) : 0.0f;
      const float fourth = withFour ? static_cast<float>(B[k] * gain[k]) : 0.0f;
      y[i0 + k] = mixed(x[i0 + k], second + fourth, dryGain, mix);
    }
  };

  // Second-harmonic pass. Without the fourth it mixes straight away; with it,
  // it runs only for the DC blocker state it leaves, and the fourth pass
  // makes the second-harmonic track again beside its own instead of keeping
  // it, so that no track is stored.
  double xPrev4 = 0.0, yPrev4 = 0.0;
  {
    TwoPole f(design);
    double xPrev = 0.0, yPrev = 0.0;
    PassMeter meter(control);
    for (int64_t i0 = 0; i0 < n; i0 += kBlock) {
      const int64_t count = std::min(kBlock, n - i0);
      if (meter.step(count)) return false;
      prepare(i0, count, f);
      const auto secondHarmonic = [&](int64_t k) {
        A[k] = dcStep(chebyshev2(W[k]), &xPrev, &yPrev, slope);
      };
      if (filtered) {
        pipelined(
            count, [&](int64_t k) { W[k] = filterStep(f, U[k]); }, secondHarmonic);
      } else {
        for (int64_t k = 0; k < count; k++) secondHarmonic(k);
      }
      if (!four) {
        const auto finish = [&](const auto& gain) {
          QELP_INDEPENDENT_ITERATIONS
          for (int64_t k = 0; k < count; k++) A[k] = 0.5 * (A[k] * gain[k]);
          mixInto(i0, count, false, gain);
        };
        if (i0 < attack) {
          finish(fade);
        } else {
          finish(kNoFade);
        }
      }
    }
    xPrev4 = xPrev;
    yPrev4 = yPrev;
  }
  if (four) {
    TwoPole f(design);
    double xPrev = 0.0, yPrev = 0.0;
    PassMeter meter(control);
    for (int64_t i0 = 0; i0 < n; i0 += kBlock) {
      const int64_t count = std::min(kBlock, n - i0);
      if (meter.step(count)) return false;
      prepare(i0, count, f);
      const auto run = [&](const auto& gain) {
        const auto secondHarmonic = [&](int64_t k) {
          A[k] = 0.5 * (dcStep(chebyshev2(W[k]), &xPrev, &yPrev, slope) * gain[k]);
        };
        // Continues the DC blocker from where the second-harmonic pass left it.
        const auto fourthHarmonic = [&](int64_t k) {
          B[k] = dcStep(chebyshev2(A[k]), &xPrev4, &yPrev4, slope);
        };
        if (filtered) {
          pipelined(
              count, [&](int64_t k) { W[k] = filterStep(f, U[k]); }, secondHarmonic,
              fourthHarmonic);
        } else {
          pipelined(count, secondHarmonic, fourthHarmonic);
        }
        mixInto(i0, count, true, gain);
      };
      if (i0 < attack) {
        run(fade);
      } else {
        run(kNoFade);
      }
    }
  }

  if (p.scale) {
    const float Q = peakOf(y, n, threads);
    if (Q != 0.0f) {
      const float factor = P / Q;
      parallelChunks(0, n, kMinChunk, threads, [&](int, int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; i++) y[i] = y[i] * factor;
        control.advance(end - begin);
      });
    }
  }
  return !control.cancelled();
}

}  // namespace HWY_NAMESPACE
}  // namespace qelp
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qelp {

HWY_EXPORT(HdKernel);

double h2(double x) {
  return chebyshev2(x);
}

double dcFilter(double x, double* xPrev, double* yPrev, double a) {
  return dcStep(x, xPrev, yPrev, a);
}

void two_pole_iir(const float* in, float* out, int64_t count, uint8_t design) {
  TwoPole filter(design);
  for (int64_t i = 0; i < count; i++) out[i] = filter.step(in[i]);
}

DspStatus hdKernel(std::span<const float> in, std::span<float> out, const HdParams& params,
                   unsigned threads, const WorkControl& control) {
  if (in.empty()) return DspStatus::ok;
  const auto n = static_cast<int64_t>(in.size());
  // Progress: the second-harmonic pass, the fourth's, the scaling.
  control.start(n * (1 + (params.four ? 1 : 0) + (params.scale ? 1 : 0)));
  if (!HWY_DYNAMIC_DISPATCH(HdKernel)(in.data(), out.data(), n, params, threads, control)) {
    return DspStatus::cancelled;
  }
  control.finish();
  return DspStatus::ok;
}

}  // namespace qelp
#endif  // HWY_ONCE
