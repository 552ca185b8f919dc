// SPDX-License-Identifier: MIT
#pragma once
// The resampler's independent per-element work, vectorised across elements:
// the rows of the slope system, the interval cubics and the output points.
// Each element gets exactly the operations, in the order, of spline_rows.h and
// of the plain reference, so any instruction set gives the same bits.

#include <cstdint>

namespace qelp {

// For the interior rows i = first + k, k < count (1 <= first, first + count
// <= n − 1 for n knots at i / R with values y): g[k] = h(i), the width of
// interval i, and rhs[k] the right-hand side of row i.
void splineRowsBlock(const float* y, double R, int64_t first, int64_t count, double* g,
                     double* rhs);

// The Hermite cubics of the intervals i = first + k, k < count (first + count
// <= n − 1): left[k] = x(i) for k <= count (so left[k + 1] is interval k's
// right end), c0..c3 the coefficients around left[k].
void cubicBlock(const float* y, const double* slope, double R, int64_t first, int64_t count,
                double* left, double* c0, double* c1, double* c2, double* c3);

// t[q] = (j0 + q) / Rr for q < count (j0 + count < 2^53).
void pointsBlock(int64_t j0, int64_t count, double Rr, double* t);

}  // namespace qelp
