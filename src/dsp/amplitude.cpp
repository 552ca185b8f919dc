// SPDX-License-Identifier: MIT
#include "dsp/amplitude.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/parallel.h"
#include "dsp/carrier_phase.h"
#include "dsp/dsp_status.h"
#include "dsp/loop_hints.h"
#include "dsp/sinf_block.h"

#ifndef QELP_DSP_AMPLITUDE_SHARED
#define QELP_DSP_AMPLITUDE_SHARED
namespace qelp {
namespace {

constexpr int64_t kBlock = 512;
constexpr int64_t kMinChunk = 1 << 15;
constexpr float kLargestFloat = std::numeric_limits<float>::max();

}  // namespace
}  // namespace qelp
#endif  // QELP_DSP_AMPLITUDE_SHARED

// The block loops, compiled once per vector target: plain loops that the
// compiler vectorises for the target at hand, the same IEEE operations on
// every one. The sines come from sinfBlock, dispatched on its own.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/amplitude.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qelp {
namespace HWY_NAMESPACE {

// False when an output sample is not finite (an index or a carrier that takes
// the product past the floats): noted as the samples are written, so no
// second pass looks for them.
bool AmRange(const float* x, float* y, int64_t begin, int64_t end, float omega, float m,
             double dryGain, const WorkControl* control) {
  float phase[kBlock];
  PassMeter meter(*control);
  unsigned outside = 0;
  for (int64_t n0 = begin; n0 < end; n0 += kBlock) {
    const int64_t count = std::min(kBlock, end - n0);
    if (meter.step(count)) return outside == 0;
    if (n0 + count <= kLargestInt32SampleNumber) {
      QELP_INDEPENDENT_ITERATIONS
      for (int64_t k = 0; k < count; k++) {
        phase[k] = lessOneTurn(static_cast<float>(static_cast<int32_t>(n0 + k)) * omega);
      }
    } else {
      for (int64_t k = 0; k < count; k++)
        phase[k] = lessOneTurn(static_cast<float>(n0 + k) * omega);
    }
    sinfBlock(phase, phase, count);
    QELP_INDEPENDENT_ITERATIONS
    for (int64_t k = 0; k < count; k++) {
      const float v = x[n0 + k];
      const float wet = m * v * phase[k];
      const float out =
          static_cast<float>(dryGain * static_cast<double>(v) + static_cast<double>(wet));
      y[n0 + k] = out;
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

HWY_EXPORT(AmRange);

DspStatus amKernel(std::span<const float> in, std::span<float> out, double R, float carrier,
                   float index, unsigned threads, const WorkControl& control) {
  const int64_t N = static_cast<int64_t>(in.size());
  const float m = index;
  const float omega = static_cast<float>(static_cast<double>(carrier) * kTwoPi / R);
  const double dryGain = 1.0 - static_cast<double>(m);
  const float* x = in.data();
  float* y = out.data();
  // Chosen once for the whole run, not per chunk.
  const auto range = HWY_DYNAMIC_DISPATCH(AmRange);
  const WorkControl* ctl = &control;
  ctl->start(N);
  std::atomic<bool> finite{true};
  parallelChunks(0, N, kMinChunk, threads, [=, &finite](int, int64_t begin, int64_t end) {
    if (!range(x, y, begin, end, omega, m, dryGain, ctl)) {
      finite.store(false, std::memory_order_relaxed);
    }
  });
  // A flag set once every block was done still counts: the caller asked to
  // drop the result, and a cancelled run never gives one.
  if (ctl->cancelled()) return DspStatus::cancelled;
  if (!finite.load(std::memory_order_relaxed)) return DspStatus::notFinite;
  ctl->finish();
  return DspStatus::ok;
}

}  // namespace qelp
#endif  // HWY_ONCE
