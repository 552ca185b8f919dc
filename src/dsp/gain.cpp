// SPDX-License-Identifier: MIT
#include "dsp/gain.h"

#include <ebur128.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/parallel.h"
#include "core/peak_scan.h"
#include "dsp/loop_hints.h"

namespace qelp {
namespace {

// Samples between two looks at the cancel flag.
constexpr int64_t kBlock = 1 << 14;
// The scale reads and writes each sample once and is bound by memory, not
// arithmetic: the plain loop the compiler vectorises for the baseline runs
// at memory speed on one core. Threads pay for themselves on long sounds,
// where most of the time goes to the first touch of the fresh output block
// (bench_dsp "gain": 1.3x at 10 M samples, 2.9x at 100 M); below 4 M samples
// per piece a thread of its own costs more than it saves.
constexpr int64_t kMinChunk = 1 << 22;
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// libebur128 measures at a whole number of hertz.
bool wholeRate(double R) {
  return std::isfinite(R) && R >= 1.0 && R <= 4294967295.0 && std::trunc(R) == R;
}

struct StateDeleter {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using LoudnessMeter = std::unique_ptr<ebur128_state, StateDeleter>;

LoudnessMeter meterAt(double R) {
  if (!wholeRate(R)) return nullptr;
  return LoudnessMeter(ebur128_init(1, static_cast<unsigned long>(R), EBUR128_MODE_I));
}

// The block loop: the non-finite outputs are noted as the samples are
// written, so no second pass looks for them.
bool scaleRange(const float* x, float* y, int64_t begin, int64_t end, float factor,
                const WorkControl& control) {
  PassMeter meter(control);
  bool finite = true;
  for (int64_t n0 = begin; n0 < end; n0 += kBlock) {
    const int64_t count = std::min(kBlock, end - n0);
    if (meter.step(count)) return finite;
    unsigned outside = 0;
    QELP_INDEPENDENT_ITERATIONS
    for (int64_t k = n0; k < n0 + count; k++) {
      const float v = x[k] * factor;
      y[k] = v;
      // A NaN fails the comparison too.
      outside |= std::fabs(v) <= kLargestFloat ? 0u : 1u;
    }
    finite = finite && outside == 0;
  }
  return finite;
}

}  // namespace

double decibelsToFactor(double dB) {
  return std::pow(10.0, dB / 20.0);
}

GainFactor factorOf(double factor) {
  if (!(factor > 0.0 && factor <= static_cast<double>(kLargestFloat))) {
    return {DspStatus::notFinite, 1.0f};
  }
  const float f = static_cast<float>(factor);
  // A factor below the smallest float would scale every sample to 0.
  if (!(f > 0.0f)) return {DspStatus::notFinite, 1.0f};
  return {DspStatus::ok, f};
}

GainFactor peakTargetFactor(std::span<const float> x, double dBFS, const WorkControl& control) {
  float peak = 0.0f;
  PassMeter meter(control);
  for (size_t at = 0; at < x.size(); at += static_cast<size_t>(kBlock)) {
    const size_t count = std::min(static_cast<size_t>(kBlock), x.size() - at);
    if (meter.step(static_cast<int64_t>(count))) return {DspStatus::cancelled, 1.0f};
    // The same maximum as one scan over the whole sound.
    peak = std::max(peak, peakMagnitude(x.subspan(at, count)));
  }
  if (!(peak > 0.0f)) return {DspStatus::silent, 1.0f};
  if (!std::isfinite(peak)) return {DspStatus::notFinite, 1.0f};
  return factorOf(decibelsToFactor(dBFS) / static_cast<double>(peak));
}

bool loudnessRateSupported(double R) {
  return meterAt(R) != nullptr;
}

LoudnessReading integratedLoudness(std::span<const float> x, double R,
                                   const WorkControl& control) {
  LoudnessMeter state = meterAt(R);
  if (!state) return {DspStatus::badRate, 0.0};
  PassMeter meter(control);
  bool heard = false;
  for (size_t at = 0; at < x.size(); at += static_cast<size_t>(kBlock)) {
    const size_t count = std::min(static_cast<size_t>(kBlock), x.size() - at);
    if (meter.step(static_cast<int64_t>(count))) return {DspStatus::cancelled, 0.0};
    const std::span<const float> block = x.subspan(at, count);
    heard = heard || peakMagnitude(block) > 0.0f;
    if (ebur128_add_frames_float(state.get(), block.data(), count) != EBUR128_SUCCESS) {
      return {DspStatus::outOfMemory, 0.0};
    }
  }
  if (!heard) return {DspStatus::silent, 0.0};
  double lufs = 0.0;
  if (ebur128_loudness_global(state.get(), &lufs) != EBUR128_SUCCESS) {
    return {DspStatus::outOfMemory, 0.0};
  }
  // -HUGE_VAL when no block passes the gates.
  if (!std::isfinite(lufs)) return {DspStatus::unmeasurable, 0.0};
  return {DspStatus::ok, lufs};
}

GainFactor loudnessTargetFactor(double measured, double target) {
  return factorOf(decibelsToFactor(target - measured));
}

DspStatus scaleSamples(std::span<const float> in, std::span<float> out, float factor,
                       unsigned threads, const WorkControl& control) {
  const int64_t N = static_cast<int64_t>(in.size());
  const float* x = in.data();
  float* y = out.data();
  std::atomic<bool> finite{true};
  parallelChunks(0, N, kMinChunk, threads, [&](int, int64_t begin, int64_t end) {
    if (!scaleRange(x, y, begin, end, factor, control)) {
      finite.store(false, std::memory_order_relaxed);
    }
  });
  if (control.cancelled()) return DspStatus::cancelled;
  return finite.load(std::memory_order_relaxed) ? DspStatus::ok : DspStatus::notFinite;
}

DspStatus gainKernel(std::span<const float> in, std::span<float> out, double R, GainMode mode,
                     double value, unsigned threads, const WorkControl& control) {
  const int64_t N = static_cast<int64_t>(in.size());
  control.start(mode == GainMode::gain ? N : 2 * N);
  GainFactor factor;
  switch (mode) {
    case GainMode::gain:
      factor = factorOf(decibelsToFactor(value));
      break;
    case GainMode::peak:
      factor = peakTargetFactor(in, value, control);
      break;
    case GainMode::loudness: {
      const LoudnessReading reading = integratedLoudness(in, R, control);
      if (reading.status != DspStatus::ok) return reading.status;
      factor = loudnessTargetFactor(reading.lufs, value);
      break;
    }
  }
  if (factor.status != DspStatus::ok) return factor.status;
  const DspStatus scaled = scaleSamples(in, out, factor.factor, threads, control);
  // A flag set once every block was done still counts, as in every kernel.
  if (control.cancelled()) return DspStatus::cancelled;
  if (scaled == DspStatus::ok) control.finish();
  return scaled;
}

}  // namespace qelp
