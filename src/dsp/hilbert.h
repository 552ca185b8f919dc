// SPDX-License-Identifier: MIT
#pragma once
// The 513-tap Hilbert transformer: a Hamming-windowed ideal design scaled by
// π/2, so that its central taps are close to 1, 1/3, 1/5, ...; with inputs
// divided by HILBERT_GAIN its response is 1 at a quarter of the sample rate,
// a 90° lag delayed by 256 samples.

#include <array>
#include <cstdint>

#include "core/filter_history.h"

namespace qelp {

// The transformer's input history: newest entry last; all zero at process
// start and never cleared, so each single-sideband run continues from where
// the previous one left off. The app state keeps it as `hilbert_xv`.
using HilbertHistory = FilterHistory513;

inline constexpr double HILBERT_GAIN = 1.570483967;

// The design to ten decimals, in double (used at 44100 Hz) and rounded to
// single precision (used at 48000, 88200 and 96000 Hz).
extern const std::array<double, 513> hilbert_xcoeffs;
extern const std::array<float, 513> hilbert_xcoeffs48;
extern const std::array<float, 513> hilbert_xcoeffs88;
extern const std::array<float, 513> hilbert_xcoeffs96;

// The coefficients used at rate R, widened to double. A rate without a table
// of its own uses the double table: without any the transformer would give 0
// and the sideband modes a double-sideband product instead.
const std::array<double, 513>& hilbertCoefficients(double R);

// One step: shifts the history (newest entry last), enters x / HILBERT_GAIN
// and returns the FIR sum over entries 0 .. 512 in that order.
double hilbertTransform(double x, HilbertHistory& hilbert_xv, double R);

// Many steps at once. `scaled` holds the 512 history entries that the first
// step keeps (hilbert_xv[1 .. 512]) followed by the count scaled inputs; out[n]
// is what the n-th step returns, bit for bit, with each sum in tap order. When
// every scaled value is finite, the taps whose coefficient is 0 are skipped:
// adding 0·v (v finite) never changes a sum that starts at +0.
void hilbertBlock(const std::array<double, 513>& coefficients, const double* scaled, int64_t count,
                  double* out, bool allFinite);

}  // namespace qelp
