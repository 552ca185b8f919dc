// SPDX-License-Identifier: MIT
#pragma once
// Reference spline routines and resampler: arrays as plain pointers with
// 32-bit lengths, every working array calloc'd on entry and freed on return.
// Where the production code ends the process (zero pivot, point out of range)
// these return a status instead, so a test can observe it.

#include <cstdint>
#include <vector>

namespace qelp::reference {

enum class SplineStatus { ok, zeroPivot, outOfRange };

SplineStatus tridiag_gen(const double* a, const double* b, const double* c, double* r, int32_t n);
SplineStatus getYD_gen(const double* x, const double* y, double* yd, int32_t n);
SplineStatus ispline_gen(const double* x, const double* y, int32_t n, const double* u, double* v,
                         int32_t m);

// Resamples fBuffer by r at sample rate R; the vector's size is fBuffersize.
// Only meaningful within the resampler's limits (n >= 4, new length >= 1).
SplineStatus resampleBuffer(std::vector<float>& fBuffer, double R, float r);

}  // namespace qelp::reference
