// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstdint>

#include "core/parallel.h"
#include "core/peak_scan.h"
#include "files/normalize_scaling.h"
#include "files/parallel_ranges.h"
#include "files/raw_reader.h"
#include "files/sample_kernels.h"

namespace qelp {

// Brings samples to a peak of about 0.909 by dividing them by 1.1 times their largest magnitude.
// The scan has to cover the whole block before the division starts, since one divisor serves every
// sample.
float findPeak(std::span<const float> samples) {
  return peakMagnitude(samples, rangesFor(samples.size_bytes()),
                       static_cast<int64_t>(kRangeAlignment));
}

std::optional<Scaling> scalingFor(float peak, bool alwaysScale) {
  // A NaN peak fails this comparison and the one below, so it gives no scaling even with
  // alwaysScale.
  if (!(static_cast<double>(peak) >= 1.0 || alwaysScale)) return std::nullopt;
  // Dividing silence by a divisor of 0.0 would give NaN everywhere.
  if (!(peak > 0.0f)) return std::nullopt;
  Scaling scaling;
  scaling.divisorInDouble = static_cast<double>(peak) * 1.1;
  scaling.divisor = static_cast<float>(scaling.divisorInDouble);
  // A peak of 3.2e38 gives 3.52e38, past the float maximum of about 3.4e38; dividing by the
  // resulting infinity would turn finite samples into 0.
  scaling.inDouble = std::isinf(scaling.divisor);
  return scaling;
}

namespace {

void scaleRange(std::span<const float> in, std::span<float> out, const Scaling& scaling) {
  if (!scaling.inDouble) {
    divideSamples(in, out, scaling.divisor);
    return;
  }
  for (size_t i = 0; i < in.size(); ++i) {
    out[i] = static_cast<float>(static_cast<double>(in[i]) / scaling.divisorInDouble);
  }
}

}  // namespace

void applyScaling(std::span<const float> in, std::span<float> out, const Scaling& scaling) {
  // Each output depends only on the input at its own index, so both spans may be the same block,
  // as in normalize.
  runChunks(0, static_cast<int64_t>(in.size()), rangesFor(in.size_bytes()),
            static_cast<int64_t>(kRangeAlignment), [&](int, int64_t begin, int64_t end) {
              const auto at = static_cast<size_t>(begin);
              const auto count = static_cast<size_t>(end - begin);
              scaleRange(in.subspan(at, count), out.subspan(at, count), scaling);
            });
}

// A negative count is taken as empty. The peak handed back is the one before scaling, set even
// when no scaling follows.
void normalize(float* samples, int64_t count, float* peak, bool alwaysScale) {
  const std::span<float> all(samples, count > 0 ? static_cast<size_t>(count) : 0);
  const float found = findPeak(all);
  *peak = found;
  if (const auto scaling = scalingFor(found, alwaysScale)) applyScaling(all, all, *scaling);
}

}  // namespace qelp
