// SPDX-License-Identifier: MIT
#pragma once
// The sideband modulation's per-sample arithmetic around the transformer and
// the carrier, vectorised across samples with Highway (each sample's
// operations stay the plain ones, in their order) and dispatched per
// processor.

#include <cstdint>

namespace qelp {

// out[k] = in[k] / HILBERT_GAIN for k < count; whether every out[k] is finite.
bool sidebandScale(const float* in, int64_t count, double* out);

// One block of modulated samples. For j < count, with n = n0 + j:
//   d = x·cos[j] − h[j]·sin[j] (upper; + for the lower sideband), where x is
//   in[n − 256], or 0 for n < 256;
//   peak = |d| if |d| > peak;
//   with out: out[n] = float((1 − m)·in[n] + float(m · float(d)))  (no limiting)
//   else:     keep[n] = d.
struct SidebandBlock {
  const float* in;
  int64_t n0;
  int64_t count;
  const double* h;
  const double* sines;
  const double* cosines;
};
void sidebandMix(const SidebandBlock& block, bool upper, float m, double dryGain, float* out,
                 double* keep, double& peak);

}  // namespace qelp
