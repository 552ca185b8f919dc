// SPDX-License-Identifier: MIT
#include "commands/command_log.h"

#include "core/log.h"
#include "dsp/gain.h"
#include "dsp/resampler.h"

namespace qelp {

// Writes the log lines for a command about to be computed, choosing them by the type the variant
// holds. Resample, gain and harmonic distortion have lines; the other types match no branch and
// log nothing. It changes neither the command nor the sound.
void logCommandStart(const Command& params, int64_t length, double R) {
  if (const auto* resample = std::get_if<ResampleParams>(&params)) {
    const int64_t m = resampledLength(length, resample->factor);
    const double Rr = R * static_cast<double>(resample->factor);
    logf("resample: %lld samples to %lld samples\n", static_cast<long long>(length),
         static_cast<long long>(m));
    // The first sample sits at 0 s, so the last of n is at (n - 1) / rate: 5 samples at 4 Hz end
    // at 1 s.
    logf("resample: knots 0 .. %.9g s, points 0 .. %.9g s\n", static_cast<double>(length - 1) / R,
         static_cast<double>(m - 1) / Rr);
  } else if (const auto* gain = std::get_if<GainParams>(&params)) {
    const double value = static_cast<double>(gain->value);
    if (gain->mode == GainMode::gain) {
      logf("gain: factor %.9g\n", decibelsToFactor(value));
    } else {
      logf("gain: %s target %.7g %s\n", gain->mode == GainMode::peak ? "peak" : "loudness", value,
           gain->mode == GainMode::peak ? "dBFS" : "LUFS");
    }
  } else if (const auto* hd = std::get_if<HdParams>(&params)) {
    if (hd->two) logf("TWO\n");
    if (hd->four) logf("FOUR\n");
  }
}

}  // namespace qelp
