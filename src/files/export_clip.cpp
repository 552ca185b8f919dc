// SPDX-License-Identifier: MIT
// The clip question before an integer or lossy export.

#include <cmath>
#include <cstdio>

#include "core/peak_scan.h"
#include "files/export_file.h"

namespace qelp {

// Measures how far a sound goes beyond full scale and words the result; the peak is found first,
// and samples are counted only when it is above 1.
ClipCount countClipped(std::span<const float> samples) {
  ClipCount count;
  count.peak = peakMagnitude(samples);
  if (!(count.peak > 1.0f)) return count;
  for (const float x : samples) count.clipped += std::fabs(x) > 1.0f ? 1 : 0;
  return count;
}

std::string clipWarning(const ClipCount& count) {
  // A peak of 2.0 gives +6.0; zero skips the logarithm, which would be minus infinity.
  const double db = count.peak > 0.0f ? 20.0 * std::log10(static_cast<double>(count.peak)) : 0.0;
  char text[96];
  std::snprintf(text, sizeof text, "%lld %s (peak %+.1f dBFS)",
                static_cast<long long>(count.clipped),
                count.clipped == 1 ? "sample clips" : "samples clip", db);
  return text;
}

}  // namespace qelp
