// SPDX-License-Identifier: MIT
#include "reference/gain.h"

#include <cmath>

namespace qelp::reference {
namespace {

void scaleBy(std::vector<float>& fBuffer, double factor) {
  const float g = static_cast<float>(factor);
  for (float& v : fBuffer) v = v * g;
}

}  // namespace

void gainBuffer(std::vector<float>& fBuffer, double dB) {
  scaleBy(fBuffer, std::pow(10.0, dB / 20.0));
}

// Starts from 0, and a NaN fails the comparison, so an empty, silent or all-NaN buffer gives 0.
float peakOf(const std::vector<float>& fBuffer) {
  float peak = 0.0f;
  for (float v : fBuffer) {
    if (std::fabs(v) > peak) peak = std::fabs(v);
  }
  return peak;
}

void normalizeBuffer(std::vector<float>& fBuffer, double dBFS) {
  const float peak = peakOf(fBuffer);
  if (peak == 0.0f) return;
  // The quotient is formed in double and rounded once, in scaleBy: 0 dBFS with a peak of 0.5 gives
  // 1 / 0.5 = 2.
  scaleBy(fBuffer, std::pow(10.0, dBFS / 20.0) / static_cast<double>(peak));
}

}  // namespace qelp::reference
