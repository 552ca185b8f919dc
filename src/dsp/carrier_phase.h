// SPDX-License-Identifier: MIT
#pragma once
// The carrier phases of AM and PM are formed in single precision from the
// sample number and lose at most one turn: a phase above 2π comes down by 2π
// once (in double, rounded back to single), larger phases stay as they are.

#include <cstdint>

#include "dsp/dsp_status.h"

namespace qelp {

inline float lessOneTurn(float p) {
  const float reduced = static_cast<float>(static_cast<double>(p) - kTwoPi);
  return static_cast<double>(p) > kTwoPi ? reduced : p;
}

// Sample numbers up to this convert as 32-bit integers: the same float, and a
// conversion that vectorises.
inline constexpr int64_t kLargestInt32SampleNumber = 2147483647;

}  // namespace qelp
