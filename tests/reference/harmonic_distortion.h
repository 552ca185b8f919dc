// SPDX-License-Identifier: MIT
#pragma once
// Reference harmonic distortion: compressor, optional pre-filter, Chebyshev
// shaping, DC blocker with fade-in, mix and optional rescale. A zero
// normaliser or a silent result skips its division.

#include <cstdint>
#include <vector>

namespace qelp::reference {

double h2(double x);
double dcFilter(double x, double* xPrev, double* yPrev, double a);
void two_pole_iir(const float* in, float* out, int64_t count, uint8_t design);

void hd(std::vector<float>& fBuffer, bool two, bool four, int32_t hpfAttack, double hpfSlope,
        float mix, bool scale, int32_t hpMode, float knee, float comp);

}  // namespace qelp::reference
