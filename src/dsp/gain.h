// SPDX-License-Identifier: MIT
#pragma once
// Gain: the sound scaled by one linear factor, given in decibels, or chosen
// so that the peak reaches a level in dBFS, or so that the integrated
// loudness (EBU R128, measured by libebur128) reaches a level in LUFS.
//
// The scale is y[n] = x[n]·g with g a float: one rounding per sample, the
// same bits on every target and with any split over threads.

#include <span>

#include "core/work_control.h"
#include "dsp/dsp_status.h"

namespace qelp {

enum class GainMode {
  gain,      // value: decibels
  peak,      // value: the peak to reach, in dBFS (1.0 is 0 dBFS)
  loudness,  // value: the integrated loudness to reach, in LUFS
};

// 10^(dB/20).
double decibelsToFactor(double dB);

// What a measurement or a factor came to: status ok, or why not.
struct GainFactor {
  DspStatus status = DspStatus::ok;
  float factor = 1.0f;
};
struct LoudnessReading {
  DspStatus status = DspStatus::ok;
  double lufs = 0.0;  // ok: the integrated loudness
};

// The factor as a float: notFinite when it is not a finite float above 0
// (a gain beyond what a float holds, or a level that would need one).
GainFactor factorOf(double factor);

// The factor that takes x's peak (core/peak_scan.h) to `dBFS`: silent when the
// peak is 0 (or when x holds no samples).
GainFactor peakTargetFactor(std::span<const float> x, double dBFS,
                            const WorkControl& control = kNoControl);

// True when libebur128 measures at rate R (a whole number of Hz in its range).
bool loudnessRateSupported(double R);

// The integrated loudness of the mono sound x at rate R, added to libebur128
// in blocks (cancelled between them). unmeasurable when no block passes the
// gates (a sound under 0.4 s, or one below −70 LUFS throughout), silent when
// every sample is 0, badRate when the rate is not supported.
LoudnessReading integratedLoudness(std::span<const float> x, double R,
                                   const WorkControl& control = kNoControl);

// The factor that takes a loudness of `measured` LUFS to `target` LUFS.
GainFactor loudnessTargetFactor(double measured, double target);

// out[n] = in[n]·factor; in and out may be the same. notFinite when an output
// sample is not finite (the output is then to be thrown away), cancelled when
// control's flag is set. threads = 0: dspThreads().
DspStatus scaleSamples(std::span<const float> in, std::span<float> out, float factor,
                       unsigned threads = 0, const WorkControl& control = kNoControl);

// The whole operation: the factor for the mode (a peak scan or a loudness
// measurement where the mode needs one), then the scale. out.size() ==
// in.size(). Progress counts one unit per sample of each pass.
DspStatus gainKernel(std::span<const float> in, std::span<float> out, double R, GainMode mode,
                     double value, unsigned threads = 0, const WorkControl& control = kNoControl);

}  // namespace qelp
