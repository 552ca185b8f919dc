// SPDX-License-Identifier: MIT
#include "core/peak_scan.h"

#include <cmath>
#include <vector>

#include "core/parallel.h"
#include "core/simd_targets.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/peak_scan.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qelp {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The scalar rule "if (a > peak) peak = a", lane by lane.
template <class V>
HWY_INLINE V KeepLarger(V peak, V a) {
  return hn::IfThenElse(hn::Gt(a, peak), a, peak);
}

float PeakMagnitude(const float* HWY_RESTRICT x, size_t count) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  // Four running maxima hide the comparison latency.
  auto peak0 = hn::Zero(d);
  auto peak1 = peak0;
  auto peak2 = peak0;
  auto peak3 = peak0;
  size_t i = 0;
  for (; i + 4 * N <= count; i += 4 * N) {
    peak0 = KeepLarger(peak0, hn::Abs(hn::LoadU(d, x + i)));
    peak1 = KeepLarger(peak1, hn::Abs(hn::LoadU(d, x + i + N)));
    peak2 = KeepLarger(peak2, hn::Abs(hn::LoadU(d, x + i + 2 * N)));
    peak3 = KeepLarger(peak3, hn::Abs(hn::LoadU(d, x + i + 3 * N)));
  }
  for (; i + N <= count; i += N) peak0 = KeepLarger(peak0, hn::Abs(hn::LoadU(d, x + i)));
  peak0 = KeepLarger(KeepLarger(peak0, peak1), KeepLarger(peak2, peak3));
  HWY_ALIGN float lanes[HWY_MAX_BYTES / sizeof(float)];
  hn::Store(peak0, d, lanes);
  float peak = 0.0f;
  for (size_t lane = 0; lane < N; ++lane) {
    if (lanes[lane] > peak) peak = lanes[lane];
  }
  for (; i < count; ++i) {
    const float a = std::fabs(x[i]);
    if (a > peak) peak = a;
  }
  return peak;
}

size_t LastOfMagnitude(const float* HWY_RESTRICT x, size_t count, float magnitude) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  const auto wanted = hn::Set(d, magnitude);
  // Whole vectors from the end until one holds the magnitude, then the last
  // sample of it within that vector (or within the short run at the start).
  size_t end = count;
  for (; end >= N; end -= N) {
    if (!hn::AllFalse(d, hn::Eq(hn::Abs(hn::LoadU(d, x + end - N)), wanted))) break;
  }
  for (size_t k = end; k-- > 0;) {
    if (std::fabs(x[k]) == magnitude) return k;
  }
  return count;
}

}  // namespace HWY_NAMESPACE
}  // namespace qelp
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qelp {

HWY_EXPORT(PeakMagnitude);
HWY_EXPORT(LastOfMagnitude);

float peakMagnitude(std::span<const float> x) {
  return HWY_DYNAMIC_DISPATCH(PeakMagnitude)(x.data(), x.size());
}

float peakMagnitude(std::span<const float> x, int chunks, int64_t alignment) {
  if (chunks <= 1) return peakMagnitude(x);
  std::vector<float> peaks(static_cast<size_t>(chunks), 0.0f);
  runChunks(0, static_cast<int64_t>(x.size()), chunks, alignment,
            [&](int chunk, int64_t begin, int64_t end) {
              peaks[static_cast<size_t>(chunk)] = peakMagnitude(
                  x.subspan(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
            });
  float peak = 0.0f;
  for (const float p : peaks) {
    if (p > peak) peak = p;
  }
  return peak;
}

size_t lastOfMagnitude(std::span<const float> x, float magnitude) {
  return HWY_DYNAMIC_DISPATCH(LastOfMagnitude)(x.data(), x.size(), magnitude);
}

PeakScanKernels peakScanKernels() {
  // A fresh process, or one whose target mask a test just changed, has not
  // chosen yet: the table's first entry would only choose and forward.
  hwy::ChosenTarget& chosen = hwy::GetChosenTarget();
  if (!chosen.IsInitialized()) chosen.Update(hwy::SupportedTargets());
  return {&HWY_DYNAMIC_DISPATCH(PeakMagnitude), &HWY_DYNAMIC_DISPATCH(LastOfMagnitude),
          simd::currentTarget()};
}

}  // namespace qelp
#endif  // HWY_ONCE
