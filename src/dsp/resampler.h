// SPDX-License-Identifier: MIT
#pragma once
// Cubic-spline resampling by a factor r: the output holds the input signal
// sampled r times as densely (about r times as many samples), from the spline
// through the samples at knots i / R, evaluated at j / (R·r).

#include <cstdint>
#include <span>

#include "core/work_control.h"
#include "dsp/dsp_status.h"

namespace qelp {

enum class ResampleLimit {
  ok,
  empty,          // no samples: nothing to resample
  tooFewSamples,  // the not-a-knot spline needs at least 4 samples
  badFactor,      // r is not a positive finite number
  tooShort,       // the new length would be below 1
  tooLong,        // the new length does not fit in memory on any machine
};

// Whether n samples can be resampled by r.
ResampleLimit checkResampleLimits(int64_t n, float r);

// The new length for n samples and factor r (checkResampleLimits(n, r) ok).
// While n − 1 and (n − 1)·r stay below 2^24 this is the single-precision
// product truncated; beyond, the exact product's integer part, so that every
// evaluation point stays before the last knot however long the buffer is.
int64_t resampledLength(int64_t n, float r);

// Resamples `in` into `out` (out.size() == resampledLength(in.size(), r)).
// Working memory: two doubles per input sample. threads = 0: dspThreads().
// cancelled, with the output incomplete, when control's flag is set.
DspStatus resampleKernel(std::span<const float> in, double R, float r, std::span<float> out,
                         unsigned threads = 0, const WorkControl& control = kNoControl);

}  // namespace qelp
