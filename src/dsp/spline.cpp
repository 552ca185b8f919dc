// SPDX-License-Identifier: MIT
#include "dsp/spline.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/malloc_storage.h"
#include "dsp/spline_rows.h"

namespace qelp {
namespace {

using Doubles = MallocArray<double>;

}  // namespace

// The forward pass turns r into the reduced right-hand side and keeps the scaled superdiagonal in
// g, so a, b and c stay untouched; the backward pass finishes r in place. With b = {2, 2}, a[1] =
// c[0] = 1 and r = {3, 3}: r[0] = 1.5, g[1] = 0.5, beta = 1.5, r[1] = 1, then r[0] = 1.5 − 0.5 · 1
// = 1.
DspStatus tridiag_gen(std::span<const double> a, std::span<const double> b,
                      std::span<const double> c, std::span<double> r) {
  const size_t n = r.size();
  if (n == 0) return DspStatus::ok;
  Doubles g = zeroedArray<double>(n);
  if (!g) return DspStatus::outOfMemory;
  double beta = b[0];
  r[0] = r[0] / beta;
  for (size_t j = 1; j < n; j++) {
    g[j] = c[j - 1] / beta;
    beta = b[j] - a[j] * g[j];
    if (beta == 0.0) return DspStatus::zeroPivot;
    r[j] = (r[j] - a[j] * r[j - 1]) / beta;
  }
  // The decrement inside the condition starts the unsigned j at n − 2 and ends after 0; n = 1
  // skips the body.
  for (size_t j = n - 1; j-- > 0;) {
    r[j] = r[j] - g[j + 1] * r[j + 1];
  }
  return DspStatus::ok;
}

DspStatus getYD_gen(std::span<const double> x, std::span<const double> y, std::span<double> yd) {
  const size_t n = x.size();
  if (n < 3) return DspStatus::tooFewKnots;
  Doubles a = zeroedArray<double>(n), b = zeroedArray<double>(n), c = zeroedArray<double>(n);
  if (!a || !b || !c) return DspStatus::outOfMemory;

  const auto h = [&](size_t i) { return x[i + 1] - x[i]; };
  const auto d = [&](size_t i) { return (y[i + 1] - y[i]) / h(i); };
  {
    const SplineRow row = firstSplineRow(h(0), h(1), d(0), d(1));
    b[0] = row.b;
    c[0] = row.c;
    yd[0] = row.rhs;
  }
  for (size_t i = 1; i + 1 < n; i++) {
    const SplineRow row = interiorSplineRow(h(i - 1), h(i), d(i - 1), d(i));
    a[i] = row.a;
    b[i] = row.b;
    c[i] = row.c;
    yd[i] = row.rhs;
  }
  {
    const SplineRow row = lastSplineRow(h(n - 3), h(n - 2), d(n - 3), d(n - 2));
    a[n - 1] = row.a;
    b[n - 1] = row.b;
    yd[n - 1] = row.rhs;
  }
  // yd goes in as the right-hand side and comes out as the slopes.
  return tridiag_gen({a.get(), n}, {b.get(), n}, {c.get(), n}, yd);
}

DspStatus ispline_gen(std::span<const double> x, std::span<const double> y,
                      std::span<const double> u, std::span<double> v) {
  const size_t n = x.size();
  const size_t m = u.size();
  if (n < 3) return DspStatus::tooFewKnots;
  Doubles slope = zeroedArray<double>(n);
  if (!slope) return DspStatus::outOfMemory;
  const DspStatus status = getYD_gen(x, y, {slope.get(), n});
  if (status != DspStatus::ok) return status;
  if (m == 0) return DspStatus::ok;
  // Testing the two end points is enough because u is non-decreasing.
  if (x[0] > u[0] || u[m - 1] > x[n - 1]) return DspStatus::outOfRange;

  double right = u[0] - 1.0;
  size_t i = 0;
  HermiteCubic cubic{};
  for (size_t j = 0; j < m; j++) {
    const double t = u[j];
    if (t > right) {
      while (i < n && t > x[i]) i++;
      // The search stops at the first knot not below t, so a point between knots steps back to its
      // interval's left end. With knots 0, 1, 3, t = 2 stops at i = 2 and returns to 1.
      if (x[i] > t) i--;
      // The last knot starts no interval, so a point on it uses the one before.
      if (i == n - 1) i = n - 2;
      right = x[i + 1];
      cubic = hermiteCubic(x[i], x[i + 1], y[i], y[i + 1], slope[i], slope[i + 1]);
    }
    v[j] = cubic.at(t);
  }
  return DspStatus::ok;
}

}  // namespace qelp
