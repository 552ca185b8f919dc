// SPDX-License-Identifier: MIT
#pragma once
// What a kernel reports when it cannot produce its output.

namespace qelp {

enum class DspStatus {
  ok,
  outOfMemory,  // a working array could not be allocated; the output is untouched
  zeroPivot,    // the slope system has a zero pivot (the knots are degenerate)
  outOfRange,   // an evaluation point lies outside the knots
  tooFewKnots,  // the spline needs at least three knots
  cancelled,    // the run's cancel flag was set; the output is incomplete
  silent,        // the sound has no level to scale to (every sample is 0)
  unmeasurable,  // the gated loudness passes no block (too short, or too quiet)
  notFinite,     // a result would not be a finite float
  badRate,       // the loudness cannot be measured at this rate
};

// 2π as every operation uses it.
inline constexpr double kTwoPi = 6.283185307179586;

}  // namespace qelp
