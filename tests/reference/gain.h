// SPDX-License-Identifier: MIT
#pragma once
// Reference gain and normalize to a peak: one statement per step, in double
// where the rule is stated, rounded to a float factor as the kernel applies it.

#include <vector>

namespace qelp::reference {

// x[n]·float(10^(dB/20)).
void gainBuffer(std::vector<float>& fBuffer, double dB);

// The largest |x[n]|, by a plain loop.
float peakOf(const std::vector<float>& fBuffer);

// x[n]·float(10^(dBFS/20) / peak); the buffer as it was when the peak is 0.
void normalizeBuffer(std::vector<float>& fBuffer, double dBFS);

}  // namespace qelp::reference
