// SPDX-License-Identifier: MIT
#pragma once
// The arithmetic of one row of the slope system and of one interval's cubic,
// shared by the general spline routines and the resampler's fast path so that
// both produce the same bits.

namespace qelp {

struct SplineRow {
  double a = 0.0, b = 0.0, c = 0.0, rhs = 0.0;
};

// Not-a-knot at x[1]: the first two intervals share one cubic.
inline SplineRow firstSplineRow(double h0, double h1, double d0, double d1) {
  SplineRow row;
  row.b = h1 * (h0 + h1);
  row.c = (h0 + h1) * (h0 + h1);
  row.rhs = d0 * (3.0 * h0 * h1 + 2.0 * h1 * h1) + d1 * h0 * h0;
  return row;
}

// Continuous second derivative at the knot between intervals hPrev and h.
inline SplineRow interiorSplineRow(double hPrev, double h, double dPrev, double d) {
  SplineRow row;
  row.a = h;
  row.b = 2.0 * (hPrev + h);
  row.c = hPrev;
  row.rhs = 3.0 * (dPrev * h + d * hPrev);
  return row;
}

// Not-a-knot at x[n−2]: the last two intervals share one cubic.
inline SplineRow lastSplineRow(double hn3, double hn2, double dn3, double dn2) {
  SplineRow row;
  row.a = (hn3 + hn2) * (hn3 + hn2);
  row.b = hn3 * (hn3 + hn2);
  row.rhs = dn3 * hn2 * hn2 + dn2 * (3.0 * hn3 * hn2 + 2.0 * hn3 * hn3);
  return row;
}

// One interval's cubic in Hermite form around its left knot.
struct HermiteCubic {
  double left, c0, c1, c2, c3;
  double at(double t) const {
    const double d = t - left;
    return ((c3 * d + c2) * d + c1) * d + c0;
  }
};

inline HermiteCubic hermiteCubic(double xl, double xr, double yl, double yr, double sl, double sr) {
  const double w = 1.0 / (xr - xl);
  const double delta = (yr - yl) * w;
  return {xl, yl, sl, w * (3.0 * delta - 2.0 * sl - sr), w * w * (-2.0 * delta + sl + sr)};
}

}  // namespace qelp
