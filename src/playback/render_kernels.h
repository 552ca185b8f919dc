// SPDX-License-Identifier: MIT
#pragma once
// The sample work of one render call, as plain functions over spans: the
// output of the frames inside the buffer for each play state, and the meter
// values of what was written. Single precision throughout, in the order the
// player defines, so the results do not depend on how the loops are compiled.

#include <cstdint>

#include "core/peak_scan.h"

namespace qelp {

// The vector kernels of the render call, resolved for one target. The render
// callback keeps one of these in its context, chosen when the stream starts,
// so that a call makes no dispatch lookup.
struct RenderKernels {
  PeakScanKernels scan;
};

// The kernels of the target dispatch chooses now.
RenderKernels renderKernels();

// Frames 0 .. count-1 of a call of callFrames frames: playing copies x,
// fade-in writes (x*i)/N, fade-out (x*(N-i))/N, idle writes 0 and reads
// nothing.
void renderPlaying(const float* x, float* out, uint32_t count);
void renderFadeIn(const float* x, float* out, uint32_t count, uint32_t callFrames);
void renderFadeOut(const float* x, float* out, uint32_t count, uint32_t callFrames);
void renderSilence(float* out, uint32_t count);

// The sample of largest magnitude, sign kept; of equal magnitudes the later
// wins; a NaN never does. 0 for no samples. The first form uses the given
// kernels, the second the ones chosen at this moment.
float peakOf(const RenderKernels& kernels, const float* y, uint32_t count);
float peakOf(const float* y, uint32_t count);

// y[0]^2 + y[1]^2 + ..., summed in frame order in single precision.
float sumOfSquares(const float* y, uint32_t count);

// The RMS meter value of a call of callFrames frames: 1.414 * sqrt(s / N),
// the square root in single precision, the scaling in double.
float rmsMeterValue(float sumSquares, uint32_t callFrames);

}  // namespace qelp
