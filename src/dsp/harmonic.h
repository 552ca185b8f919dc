// SPDX-License-Identifier: MIT
#pragma once
// Even-harmonic distortion: compressor above a knee and normalisation, an
// optional high-pass pre-filter, Chebyshev shaping T2(x) = 2x² − 1 (the octave
// of a full-scale sinusoid; applied twice, two octaves), a DC blocker whose
// output fades in, and a wet/dry mix, optionally scaled back to the input's
// peak.

#include <cstdint>
#include <span>

#include "core/work_control.h"
#include "dsp/dsp_status.h"

namespace qelp {

struct HdParams {
  bool two = false;         // mix the second-harmonic track
  bool four = false;        // mix the fourth-harmonic track
  int32_t hpfAttack = 100;  // fade-in length in samples, 100 .. 1000
  double hpfSlope = 0.998;  // DC blocker pole, 0.6 .. 0.998
  float mix = 0.5f;         // 0 dry only, 1 harmonics only
  bool scale = false;       // rescale the result to the input's peak
  int32_t hpMode = 0;       // pre-filter: 0 none, 1 500 Hz, 2 1000 Hz (at 44.1 kHz)
  float knee = 1.0f;        // compressor knee, linear amplitude 0 .. 1
  float comp = 1.0f;        // slope above the knee, 0.2 .. 1 (1: none)
};

double h2(double x);

// y = (x − xPrev) + a·yPrev; stores x and y as the new state.
double dcFilter(double x, double* xPrev, double* yPrev, double a);

// Second-order Butterworth high-pass; design 1 is the 1000 Hz set, any other
// value the 500 Hz set (corners at 44100 Hz). in and out may be the same.
void two_pole_iir(const float* in, float* out, int64_t count, uint8_t design);

// out.size() == in.size(); in and out may be the same. A zero normaliser or a
// silent result skips its division instead of producing non-numbers. No
// working memory grows with the length. threads = 0: dspThreads(). cancelled,
// with the output incomplete, when control's flag is set.
DspStatus hdKernel(std::span<const float> in, std::span<float> out, const HdParams& params,
                   unsigned threads = 0, const WorkControl& control = kNoControl);

}  // namespace qelp
