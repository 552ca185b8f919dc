// SPDX-License-Identifier: MIT
#pragma once
// Amplitude modulation: y[n] = x[n]·((1 − m) + m·sin(2π·carrier·n/R)), with the
// phase formed in single precision from the sample number.

#include <span>

#include "core/work_control.h"
#include "dsp/dsp_status.h"

namespace qelp {

// out.size() == in.size(); in and out may be the same. threads = 0: dspThreads().
// Returns cancelled, with the output incomplete, when control's flag is set;
// notFinite, with the output written, when a sample of it is not finite.
DspStatus amKernel(std::span<const float> in, std::span<float> out, double R, float carrier,
                   float index, unsigned threads = 0, const WorkControl& control = kNoControl);

}  // namespace qelp
