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

float peakOf(const float* y, uint32_t count) {
  // The running rule "p = y when |y| >= |p|" ends on the last sample of the
  // largest magnitude. Find that magnitude first (a comparison a NaN always
  // fails, so it never counts), then the last sample that has it. Both run
  // eight samples at a time; a maximum is exact in any order once NaNs are
  // left out, and "a > m" leaves them out.
  using Lanes = float __attribute__((vector_size(32)));
  using LaneBits = int32_t __attribute__((vector_size(32)));
  constexpr uint32_t kLanes = 8;
  const LaneBits magnitudeBits = LaneBits{} + 0x7FFFFFFF;
  Lanes lane = {};
  uint32_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    LaneBits bits;
    std::memcpy(&bits, y + i, sizeof bits);
    const Lanes a = reinterpret_cast<Lanes>(bits & magnitudeBits);
    lane = a > lane ? a : lane;
  }
  float largest = 0.0f;
  for (uint32_t j = 0; j < kLanes; ++j) largest = lane[j] > largest ? lane[j] : largest;
  for (; i < count; ++i) {
    const float a = std::fabs(y[i]);
    largest = a > largest ? a : largest;
  }
  // The last sample of that magnitude: eight at a time from the end, then the
  // one within the block.
  uint32_t end = count;
  for (; end >= kLanes; end -= kLanes) {
    LaneBits bits;
    std::memcpy(&bits, y + end - kLanes, sizeof bits);
    const Lanes a = reinterpret_cast<Lanes>(bits & magnitudeBits);
    const LaneBits hit = a == (Lanes{} + largest);
    bool any = false;
    for (uint32_t j = 0; j < kLanes; ++j) any = any || hit[j] != 0;
    if (any) break;
  }
  for (uint32_t k = end; k-- > 0;) {
    if (std::fabs(y[k]) == largest) return y[k];
  }
  return 0.0f;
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
