#pragma once
// Amplitude modulation: y[n] = x[n]·((1 − m) + m·sin(2π·carrier·n/R)), with the
// phase formed in single precision from the sample number.

#include <span>

namespace qelp {

// out.size() == in.size(); in and out may be the same. threads = 0: dspThreads().
void amKernel(std::span<const float> in, std::span<float> out, double R, float carrier, float index,
              unsigned threads = 0);

}  // namespace qelp
