// SPDX-License-Identifier: MIT
#pragma once
// Not-a-knot cubic spline through knots at any strictly increasing positions.
//
// tridiag_gen solves a tridiagonal system by elimination without pivoting;
// getYD_gen sets up and solves the system for the knot slopes; ispline_gen
// evaluates the spline at non-decreasing points. They report a degenerate
// system or a point outside the knots instead of ending the process, and
// allocate their working arrays themselves (reporting outOfMemory).

#include <span>

#include "dsp/dsp_status.h"

namespace qelp {

// Row j reads a[j]·z[j−1] + b[j]·z[j] + c[j]·z[j+1] = r[j]; a[0] and c[n−1] are
// not used. r holds the right-hand side on entry and the solution on return.
DspStatus tridiag_gen(std::span<const double> a, std::span<const double> b,
                      std::span<const double> c, std::span<double> r);

// yd[i] = s′(x[i]), n = x.size() >= 3.
DspStatus getYD_gen(std::span<const double> x, std::span<const double> y, std::span<double> yd);

// v[j] = s(u[j]); x strictly increasing, u non-decreasing within [x[0], x[n−1]].
DspStatus ispline_gen(std::span<const double> x, std::span<const double> y,
                      std::span<const double> u, std::span<double> v);

}  // namespace qelp
