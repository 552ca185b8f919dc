// SPDX-License-Identifier: MIT
#pragma once
// The bulk passes of loading and normalizing, as pure functions over spans.
// Each gives bit for bit what the one-sample-at-a-time definition gives
// (stripeNaN, CASwapFloat32BigToHost, the division), only several samples per
// step, on whichever vector target the processor runs. The peak scan is
// core's (core/peak_scan.h).

#include <span>

namespace qelp {

// Reverses the four bytes of every sample when `swap` is set, then replaces
// every value that is not a finite number by 0.0. In place.
void swapAndZeroNonFinite(std::span<float> samples, bool swap);

// out[i] = in[i] / divisor in single precision. `out` may be `in`; it must be
// at least as long.
void divideSamples(std::span<const float> in, std::span<float> out, float divisor);

}  // namespace qelp
