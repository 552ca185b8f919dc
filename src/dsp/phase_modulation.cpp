// SPDX-License-Identifier: MIT
#include "dsp/phase_modulation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "core/malloc_storage.h"
#include "core/parallel.h"
#include "dsp/carrier_phase.h"
#include "dsp/loop_hints.h"
#include "dsp/sinf_block.h"

#ifndef QELP_DSP_PHASE_MODULATION_SHARED
#define QELP_DSP_PHASE_MODULATION_SHARED
namespace qelp {
namespace {

constexpr int64_t kBlock = 512;
constexpr int64_t kMinChunk = 1 << 15;
constexpr int kInterleave = 8;  // segments summed side by side
constexpr float kLargestFloat = std::numeric_limits<float>::max();

}  // namespace
}  // namespace qelp
#endif  // QELP_DSP_PHASE_MODULATION_SHARED

// The loops, compiled once per vector target: plain loops that the compiler
// vectorises for the target at hand, the same IEEE operations on every one.
// The sines come from sinfBlock, dispatched on its own.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/phase_modulation.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qelp {
namespace HWY_NAMESPACE {

// The RMS points of segments [k0, k1) of the K filled ones. Each segment's sum
// runs in sample order; eight run side by side to keep the adder busy. The
// segment holding the last sample gets 0: its sum is discarded at that sample.
void SegmentPoints(const float* x, int64_t N, int64_t S, int64_t k0, int64_t k1, float* val,
                   const WorkControl* control) {
  const auto complete = [&](int64_t k) { return (k + 1) * S <= N - 1; };
  PassMeter meter(*control);
  int64_t k = k0;
  for (; k + kInterleave <= k1 && complete(k + kInterleave - 1); k += kInterleave) {
    if (meter.step(kInterleave * S)) return;
    float acc[kInterleave] = {};
    for (int64_t j = 0; j < S; j++) {
      for (int l = 0; l < kInterleave; l++) {
        const float v = x[(k + l) * S + j];
        acc[l] += v * v;
      }
    }
    for (int l = 0; l < kInterleave; l++) val[k + l] = sqrtf(acc[l]) / static_cast<float>(S);
  }
  for (; k < k1; k++) {
    if (meter.step(S)) return;
    float acc = 0.0f;
    if (complete(k)) {
      for (int64_t j = k * S; j < (k + 1) * S; j++) acc += x[j] * x[j];
    }
    val[k] = sqrtf(acc) / static_cast<float>(S);
  }
}

// Output samples [begin, end): the envelope interpolated between the scaled
// points, times the sine of the modulated phase.
// False when an output sample is not finite (a phase past the floats has no
// sine): noted as the samples are written.
bool PmRange(const float* x, float* y, const float* val, int64_t K, int64_t S, int64_t begin,
             int64_t end, float omega, float index, const WorkControl* control) {
  float phase[kBlock];
  float envelope[kBlock];
  const float Sf = static_cast<float>(S);
  PassMeter meter(*control);
  unsigned outside = 0;
  for (int64_t n0 = begin; n0 < end; n0 += kBlock) {
    const int64_t count = std::min(kBlock, end - n0);
    if (meter.step(count)) return outside == 0;
    // The envelope, one run of samples per segment.
    for (int64_t i = 0; i < count;) {
      const int64_t k = (n0 + i) / S;
      const int64_t runEnd = std::min(count, (k + 1) * S - n0);
      if (k + 1 < K) {
        const int64_t c0 = k * S;
        const float v0 = val[k];
        const float rise = val[k + 1] - v0;
        QELP_INDEPENDENT_ITERATIONS
        for (int64_t j = i; j < runEnd; j++) {
          envelope[j] = v0 + (static_cast<float>(n0 + j - c0) * rise) / Sf;
        }
      } else {
        for (int64_t j = i; j < runEnd; j++) envelope[j] = 0.0f;
      }
      i = runEnd;
    }
    // The carrier phase of each sample, moved by the sample.
    if (n0 + count <= kLargestInt32SampleNumber) {
      QELP_INDEPENDENT_ITERATIONS
      for (int64_t i = 0; i < count; i++) {
        const float n = static_cast<float>(static_cast<int32_t>(n0 + i));
        phase[i] = lessOneTurn(n * omega + index * x[n0 + i]);
      }
    } else {
      for (int64_t i = 0; i < count; i++) {
        phase[i] = lessOneTurn(static_cast<float>(n0 + i) * omega + index * x[n0 + i]);
      }
    }
    sinfBlock(phase, phase, count);
    QELP_INDEPENDENT_ITERATIONS
    for (int64_t i = 0; i < count; i++) {
      const float out = phase[i] * envelope[i];
      y[n0 + i] = out;
      // A NaN fails the comparison too.
      outside |= std::fabs(out) <= kLargestFloat ? 0u : 1u;
    }
  }
  return outside == 0;
}

}  // namespace HWY_NAMESPACE
}  // namespace qelp
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qelp {

HWY_EXPORT(SegmentPoints);
HWY_EXPORT(PmRange);

int64_t envelopeSegmentLength(double R, float envRate) {
  const double length = R / static_cast<double>(envRate);
  if (!(length >= 1.0) || length > 9.0e18) return 0;
  return static_cast<int64_t>(length);
}

DspStatus pmKernel(std::span<const float> in, std::span<float> out, double R, float carrier,
                   float index, float envRate, unsigned threads, const WorkControl& control) {
  const int64_t N = static_cast<int64_t>(in.size());
  const int64_t S = envelopeSegmentLength(R, envRate);
  if (S < 1) return DspStatus::outOfRange;
  if (N == 0) return DspStatus::ok;
  const float* x = in.data();
  const float omega = static_cast<float>(static_cast<double>(carrier) * kTwoPi / R);

  const int64_t K = (N + S - 1) / S;  // filled points
  MallocArray<float> points = zeroedArray<float>(static_cast<size_t>(K));
  if (!points) return DspStatus::outOfMemory;
  float* val = points.get();

  // Chosen once for the whole run, not per chunk.
  const auto segmentPoints = HWY_DYNAMIC_DISPATCH(SegmentPoints);
  const auto pmRange = HWY_DYNAMIC_DISPATCH(PmRange);
  const WorkControl* ctl = &control;
  ctl->start(K * S + N);  // the envelope pass (whole segments), then the output pass
  parallelChunks(0, K, std::max<int64_t>(1, kMinChunk / S), threads,
                 [&](int, int64_t k0, int64_t k1) { segmentPoints(x, N, S, k0, k1, val, ctl); });
  if (ctl->cancelled()) return DspStatus::cancelled;

  float M = 0.0f;
  for (int64_t k = 0; k < K; k++) {
    if (val[k] > M) M = val[k];
  }
  // All points 0: the envelope stays 0 and the carrier is silenced.
  if (M > 0.0f) {
    for (int64_t k = 0; k < K; k++) {
      val[k] = static_cast<float>(static_cast<double>(val[k]) * 0.5 / static_cast<double>(M));
    }
  }

  float* y = out.data();
  std::atomic<bool> finite{true};
  parallelChunks(0, N, kMinChunk, threads, [=, &finite](int, int64_t begin, int64_t end) {
    if (!pmRange(x, y, val, K, S, begin, end, omega, index, ctl)) {
      finite.store(false, std::memory_order_relaxed);
    }
  });
  if (ctl->cancelled()) return DspStatus::cancelled;
  if (!finite.load(std::memory_order_relaxed)) return DspStatus::notFinite;
  ctl->finish();
  return DspStatus::ok;
}

}  // namespace qelp
#endif  // HWY_ONCE
