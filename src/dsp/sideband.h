// SPDX-License-Identifier: MIT
#pragma once
// Single-sideband modulation: every frequency of the signal moves up (upper)
// or down by the carrier, from the signal delayed 256 samples times cos θ and
// its Hilbert transform times sin θ; the result is held to a peak of 1 and
// mixed with the dry signal by the index (at most 1).

#include <cstdint>
#include <span>

#include "core/work_control.h"
#include "dsp/dsp_status.h"
#include "dsp/hilbert.h"

namespace qelp {

// out.size() == in.size(). The history continues from the previous run and is
// left as the sample-by-sample transformer would leave it; on outOfMemory
// neither out nor the history changes. Working memory: one double per sample
// (plus 512) is reserved, and written only from where some |d| exceeds 1 (the
// peak limiting needs the samples before the division). threads = 0:
// dspThreads(). When control's flag is set the run stops with cancelled: the
// output is incomplete and the history unchanged.
DspStatus ssbmKernel(std::span<const float> in, std::span<float> out, double R,
                     HilbertHistory& history, bool upper, float carrier, float index,
                     unsigned threads = 0, const WorkControl& control = kNoControl);

}  // namespace qelp
