// SPDX-License-Identifier: MIT
#pragma once
// The two halves of normalize, kept apart so that a published buffer can be
// scaled into a fresh block: decide from the peak whether and by what to
// divide, then divide.

#include <optional>
#include <span>

namespace qelp {

struct Scaling {
  float divisor = 1.0f;  // peak * 1.1 in double precision, then single
  // A peak within a tenth of the largest float makes the single-precision
  // divisor infinite, which would silence the whole buffer; those buffers are
  // divided by the double-precision divisor instead.
  bool inDouble = false;
  double divisorInDouble = 1.0;
};

// The largest magnitude, 0.0 for none; a NaN never wins. Large buffers are
// scanned in several ranges at once.
float findPeak(std::span<const float> samples);

// nullopt when the samples stay as they are: a peak below 1.0 without the
// always-scale choice, and a silent buffer (peak 0.0) in any case.
std::optional<Scaling> scalingFor(float peak, bool alwaysScale);

// out[i] = in[i] / divisor. `out` may be `in`. Large buffers are divided in
// several ranges at once.
void applyScaling(std::span<const float> in, std::span<float> out, const Scaling& scaling);

}  // namespace qelp
