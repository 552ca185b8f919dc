// SPDX-License-Identifier: MIT
#pragma once
// Phase modulation: a sine carrier whose phase follows the signal (index I,
// radians per unit of amplitude) and whose amplitude follows the signal's own
// envelope: the RMS of segments R / L samples long, scaled so that the loudest
// is 0.5, interpolated linearly, silent over the last segment.

#include <cstdint>
#include <span>

#include "core/work_control.h"
#include "dsp/dsp_status.h"

namespace qelp {

// The envelope segment length for rate R and envelope rate L: R / L truncated.
int64_t envelopeSegmentLength(double R, float envRate);

// out.size() == in.size(); in and out may be the same. An envelope whose
// points are all 0 leaves the output silent. Needs
// envelopeSegmentLength(R, envRate) >= 1 (else outOfRange); outOfMemory when
// the envelope points cannot be allocated. threads = 0: dspThreads().
// cancelled, with the output incomplete, when control's flag is set;
// notFinite, with the output written, when a sample of it is not finite.
DspStatus pmKernel(std::span<const float> in, std::span<float> out, double R, float carrier,
                   float index, float envRate, unsigned threads = 0,
                   const WorkControl& control = kNoControl);

}  // namespace qelp
