// SPDX-License-Identifier: MIT
#include "playback/render_kernels.h"

#include <cmath>
#include <cstring>

namespace qelp {

void renderPlaying(const float* x, float* out, uint32_t count) {
  if (count != 0) std::memcpy(out, x, count * sizeof(float));
}

void renderFadeIn(const float* x, float* out, uint32_t count, uint32_t callFrames) {
  const float n = static_cast<float>(callFrames);
  for (uint32_t i = 0; i < count; ++i) out[i] = (x[i] * static_cast<float>(i)) / n;
}

void renderFadeOut(const float* x, float* out, uint32_t count, uint32_t callFrames) {
  const float n = static_cast<float>(callFrames);
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = (x[i] * static_cast<float>(callFrames - i)) / n;
  }
}

void renderSilence(float* out, uint32_t count) {
  if (count != 0) std::memset(out, 0, count * sizeof(float));
}

RenderKernels renderKernels() {
  return {peakScanKernels()};
}

float peakOf(const RenderKernels& kernels, const float* y, uint32_t count) {
  // The running rule "p = y when |y| >= |p|" ends on the last sample of the
  // largest magnitude: find that magnitude first (a comparison a NaN always
  // fails, so it never counts), then the last sample that has it.
  const float largest = kernels.scan.peakMagnitude(y, count);
  const size_t at = kernels.scan.lastOfMagnitude(y, count, largest);
  return at < count ? y[at] : 0.0f;
}

float peakOf(const float* y, uint32_t count) {
  return peakOf(renderKernels(), y, count);
}

float sumOfSquares(const float* y, uint32_t count) {
  float s = 0.0f;
  for (uint32_t i = 0; i < count; ++i) s = s + y[i] * y[i];
  return s;
}

float rmsMeterValue(float sumSquares, uint32_t callFrames) {
  const float rms = std::sqrt(sumSquares / static_cast<float>(callFrames));
  return static_cast<float>(1.414 * static_cast<double>(rms));
}

}  // namespace qelp
